#pragma once

#include "bench/BenchSupport.h"

namespace bench {

// One huge value: Open with a 100 MB text in one list cell, and an editor
// opened on a 5 MB text without line breaks (both sizes times the scale).
// dialogs are the ones the program has been given.
void MeasureHugeValues(int runs, const QString& folder, const Fablary& full, ScriptedDialogs& dialogs);

} // namespace bench
