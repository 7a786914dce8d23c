#pragma once

#include <QString>

namespace bench {

// The Word export's peak memory on twice the data, against the peak after
// opening the same fablary, both measured in a fresh child process.
void MeasureWordMemory(const QString& folder, double scale);

} // namespace bench
