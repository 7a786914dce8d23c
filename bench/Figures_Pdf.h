#pragma once

#include "bench/BenchSupport.h"

#include <QString>

namespace bench {

// The PDF export against the Word export on tenth (a tenth of the data at
// scale), and the PDF export's time per row on one large section against its
// time per row on tenth.
void MeasurePdfPace(int runs, const QString& folder, double scale, const Fablary& tenth);

} // namespace bench
