#pragma once

#include <QString>

namespace bench {

// The PDF export against the Word export on the same data, and the PDF
// export's time per row on one large section against its time per row on the
// ordinary data.
void MeasurePdfPace(int runs, const QString& folder, double scale);

} // namespace bench
