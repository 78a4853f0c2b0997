// A note once a run on Windows: each worker is the tool started again, so a named
// semaphore of one count, made by the tool before its workers start, goes to the first
// process that tells the note.
#include "tools/q32pcx/convert/run_notes.h"

#include <cstdlib>
#include <string>

#include <windows.h>

#include "tools/q32pcx/batch/workers.h"

namespace {

const char noteVariable[] = "Q32PCX_NOTE_ONCE";

}  // namespace

void PrepareRunNotes()
{
    if (IsSliceWorker())
        return;
    std::string name = "q32pcx-note-" + std::to_string(GetCurrentProcessId());
    // Held until the tool ends, so that every worker finds it.
    if (CreateSemaphoreA(nullptr, 1, 1, name.c_str()))
        SetEnvironmentVariableA(noteVariable, name.c_str());
}

bool FirstToTellNote()
{
    static bool told = false;
    if (told)
        return false;
    told = true;
    const char *name = std::getenv(noteVariable);
    if (!IsSliceWorker() || !name)
        return true;
    HANDLE once = OpenSemaphoreA(SYNCHRONIZE, FALSE, name);
    if (!once)
        return true;
    bool first = WaitForSingleObject(once, 0) == WAIT_OBJECT_0;  // never given back
    CloseHandle(once);
    return first;
}
