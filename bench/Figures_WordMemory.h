#pragma once

#include "bench/BenchSupport.h"

#include <QString>

namespace bench {

// The Word export's peak memory on doubled (twice the data), against the peak
// after opening the same fablary, both measured in a fresh child process.
void MeasureWordMemory(const QString& folder, const Fablary& doubled);

} // namespace bench
