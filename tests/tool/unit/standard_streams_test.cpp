// The standard streams guarded at start, in the process itself: a stream closed when
// the tool starts is the null device, no file takes its number, and a write to a closed
// standard output fails the command. In both lanes (under Wine, the tool's own Windows
// code, which a stream closed from outside never reaches: Wine gives it a file).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#define dup _dup
#define dup2 _dup2
#define close _close
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "tools/q32pcx/cli/commands.h"
#include "tools/q32pcx/files/standard_streams.h"

namespace {

// What the tool sees with standard output closed at start, standard output restored
// before anything is checked (the test's own report goes there).
struct ClosedRun {
    bool closed = false;
    int firstFile = -1;  // the number the first file opened after the guard gets
    int exitStatus = -1;
};

ClosedRun RunWithStandardOutputClosed(const std::string &file)
{
    ClosedRun run;
    std::fflush(stdout);
    int saved = dup(1);
    close(1);
    GuardStandardStreams();
    run.closed = StandardStreamClosed(1);
#ifdef _WIN32
    run.firstFile = _open(file.c_str(), _O_RDONLY);
#else
    run.firstFile = open(file.c_str(), O_RDONLY);
#endif
    PutOut("lost\n");
    run.exitStatus = FinishStandardStreams(exitSuccess);
    if (run.firstFile >= 0)
        close(run.firstFile);
    dup2(saved, 1);
    close(saved);
    std::clearerr(stdout);
    GuardStandardStreams();  // the streams as they are now: all open
    return run;
}

}  // namespace

TEST(StandardStreams, AClosedStandardOutputStaysClosedAndAWriteToItFails)
{
    std::string file = ::testing::TempDir() + "standard-streams-test.txt";
    FILE *made = std::fopen(file.c_str(), "w");
    ASSERT_NE(made, nullptr);
    std::fputs("a file of the tool's\n", made);
    std::fclose(made);
    ClosedRun run = RunWithStandardOutputClosed(file);
    std::remove(file.c_str());
    EXPECT_TRUE(run.closed);
    EXPECT_GE(run.firstFile, 0);
    EXPECT_NE(run.firstFile, 1);
    EXPECT_EQ(run.exitStatus, exitFileFailed);
    EXPECT_FALSE(StandardStreamClosed(1));
    EXPECT_EQ(FinishStandardStreams(exitSuccess), exitSuccess);  // open again: nothing failed
    EXPECT_EQ(FinishStandardStreams(exitUsage), exitUsage);
}
