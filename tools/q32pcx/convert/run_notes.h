// A note told once a run, by whichever process of the run meets its case first.
// Natively the forked workers' messages come back to the tool, which prints such a note
// once (the command drops the repeats); on Windows each worker is the tool started
// again and prints its own messages, so the tool makes a semaphore of one count before
// its workers start, and the first process to tell the note takes it.
#pragma once

// In the tool, before its workers start.
void PrepareRunNotes();
// Whether this process tells the note now: once in a process, and on Windows once in
// the run.
bool FirstToTellNote();
