#pragma once

#include "bench/BenchSupport.h"

namespace bench {

// One huge value: Open with a 100 MB text in one list cell, and an editor
// opened on a 5 MB text without line breaks (both sizes times the scale).
void MeasureHugeValues(int runs, const QString& folder, const Fablary& full);

} // namespace bench
