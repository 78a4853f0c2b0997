// A note once a run, natively: the forked workers' messages come back to the tool, which
// drops the repeats, so once a process is enough.
#include "tools/q32pcx/convert/run_notes.h"

void PrepareRunNotes() {}

bool FirstToTellNote()
{
    static bool told = false;
    bool first = !told;
    told = true;
    return first;
}
