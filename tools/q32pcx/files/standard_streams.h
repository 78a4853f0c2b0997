// The tool's standard streams: each one that is closed when the tool starts is opened on
// the null device, so that no file the tool opens takes its number (and an output meant
// for standard output never lands in it), and everything a command writes on standard
// output is checked once the command is done.
#pragma once

// At start: opens each closed standard stream on the null device, standard output and
// standard error for reading only, so that a write to either fails.
void GuardStandardStreams();
// Whether the stream (0, 1 or 2) was closed when the tool started.
bool StandardStreamClosed(int fd);
// printf and fputs on standard output that keep the system's reason for the first
// write that fails, for FinishStandardStreams: by the end, errno tells another story.
#ifdef __MINGW32__
__attribute__((format(gnu_printf, 1, 2)))
#else
__attribute__((format(printf, 1, 2)))
#endif
void PrintOut(const char *format, ...);
void PutOut(const char *text);
// A failed write to standard output the command has told already: the end gives exit
// status 1 for it without telling it again.
void StandardOutputFailureTold();
// At the end: flushes standard output and standard error. When a write to standard output
// failed, says why on stderr ("standard output is closed", or the system's reason) and
// gives exit status 1 in place of a success; a failed write to standard error can only
// be told by that status. A usage error keeps its status.
int FinishStandardStreams(int code);
