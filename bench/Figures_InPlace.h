#pragma once

#include <QString>

namespace bench {

// An export replacing a file it must write in place: a 50 MB old file and
// 40 MB of new content (both times the scale, at least 1 MB and 0.8 MB),
// against the same content written straight into the old file, without the
// kept copy of its old content. The files are made in a folder of their own
// in folder.
void MeasureInPlaceReplacement(int runs, const QString& folder, double scale);

} // namespace bench
