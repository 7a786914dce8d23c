#pragma once

#include "bench/BenchSupport.h"

#include <QString>

namespace bench {

// Open, Word and Excel on a fablary whose characters are its one filled
// section (1,000,000 of them at scale 1), each as time per row against the
// same job's time per row on dataOne, measured in turns with it. Per row
// figures are printed as seconds per 1,000,000 rows. dialogs are the ones the
// program has been given.
void MeasureOneHugeSection(int runs, const QString& folder, const Fablary& dataOne, ScriptedDialogs& dialogs);

} // namespace bench
