// The host's one maker of temporary files: a scratch file that has no name once open, and
// files beside an output under names of their own, also when the system gives no random
// bytes (native lane: the platform layer's fault injection takes them away).
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "loaded_module.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dirent.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "support/platform_state.h"
#endif

namespace {

// Lists what a folder holds, leaving out the two entries that stand for the folder itself and its
// parent. A folder that cannot be opened gives an empty list, just as an empty folder does.
std::vector<std::string> Entries(const std::string &folder)
{
    std::vector<std::string> names;
#ifdef _WIN32
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return names;
    // FindFirstFileA has already delivered an entry, so the body runs before the next one is asked
    // for; a plain while loop would lose the first name.
    do {
        if (std::string(found.cFileName) != "." && std::string(found.cFileName) != "..")
            names.push_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
#else
    if (DIR *directory = opendir(folder.c_str())) {
        while (dirent *entry = readdir(directory))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                names.push_back(entry->d_name);
        closedir(directory);
    }
#endif
    return names;
}

// The path comes from TemporaryPath, so the folder goes away with the run's own folder and no test
// removes it.
std::string NewFolder(const char *name)
{
    std::string folder = TemporaryPath(name);
#ifdef _WIN32
    CreateDirectoryA(folder.c_str(), nullptr);
#else
    mkdir(folder.c_str(), 0700);
#endif
    return folder;
}

// Files made beside out, kept open; their names.
std::vector<std::string> MakeBeside(const std::string &out, int count, bool withoutRandom)
{
    std::vector<std::string> names;
    // The handles are closed only after the last name is made, so all the files are open side by
    // side while names are still being chosen.
    std::vector<HFILE> files;
    // With out "a/out.pcx" and random text "k7" the name is "a/out.pcx.q32pcx-k7.tmp"; the test
    // below relies on this prefix.
    auto nameFor = [&](const std::string &random) { return out + ".q32pcx-" + random + ".tmp"; };
    for (int i = 0; i < count; ++i) {
#ifndef _WIN32
        // Taken before the file is made, so that the comparison afterwards shows this very call
        // asked for random bytes. A planned fault fires once, hence a new plan for each file.
        long before = PlatformCallsMade(PlatformCallRandom);
        if (withoutRandom)
            PlatformFailNth(PlatformCallRandom, 1);
#else
        (void)withoutRandom;
#endif
        std::string name, error;
        HFILE file = HostCreateFileBeside(nameFor, 0600, &name, &error);
        // EXPECT, because the fatal ASSERT form only compiles in a function that returns void.
        EXPECT_NE(file, HFILE_ERROR) << error;
#ifndef _WIN32
        if (withoutRandom) {
            EXPECT_GT(PlatformCallsMade(PlatformCallRandom), before) << "no random bytes asked for";
        }
#endif
        names.push_back(name);
        files.push_back(file);
    }
    for (HFILE file : files)
        HostCloseFile(file);
    return names;
}

TEST(TemporaryFiles, FilesBesideAnOutputGetNamesOfTheirOwn)
{
    std::vector<bool> sources = {false};
#ifndef _WIN32
    sources.push_back(true);  // the names made without the system's random bytes
#endif
    for (bool withoutRandom : sources) {
        SCOPED_TRACE(withoutRandom ? "without random bytes" : "with random bytes");
#ifndef _WIN32
        FaultScope faults;
#endif
        // Each round has its own folder; otherwise the 20 files of the first would be counted
        // among the entries of the second.
        std::string folder = NewFolder(withoutRandom ? "beside-fallback" : "beside");
        std::vector<std::string> names;
        // A thread of its own: random bytes are drawn for many names at once, a pool a
        // thread, so its first name asks the system.
        std::thread maker([&] { names = MakeBeside(folder + "/out.pcx", 20, withoutRandom); });
        // The thread fills names by reference, so nothing may read it before the join.
        maker.join();
        // A set drops repeats: 20 names with one pair alike would leave 19 here. The folder's
        // count catches the other case, a file that took the place of an earlier one.
        std::set<std::string> distinct(names.begin(), names.end());
        EXPECT_EQ(distinct.size(), names.size()) << "a name came twice: " << names.front();
        EXPECT_EQ(Entries(folder).size(), names.size()) << "every one made, none replaced";
        for (const std::string &name : names)
            EXPECT_EQ(name.find(folder + "/out.pcx.q32pcx-"), 0u) << name;
    }
}

// A name maker that returns an empty string is saying that no name fits; the host must then give
// up with this message instead of trying to create a file.
TEST(TemporaryFiles, NoNameFitsBesideThePathAndSaysSo)
{
    std::string name, error;
    auto none = [](const std::string &) { return std::string(); };
    EXPECT_EQ(HostCreateFileBeside(none, 0600, &name, &error), HFILE_ERROR);
    EXPECT_EQ(error, "cannot create the file: its directory's path is too long for a temporary "
                     "name beside it");
}

#ifndef _WIN32
TEST(TemporaryFiles, AScratchFileHasNoNameWhileItIsOpen)
{
    std::string folder = NewFolder("scratch");
    // TMPDIR decides where the nameless file is made, so an empty listing of this folder shows
    // that the open file has no entry there.
    setenv("TMPDIR", folder.c_str(), 1);
    std::string error, reopen;
    HFILE file = HostCreateNamelessFile(&error, &reopen);
    ASSERT_NE(file, HFILE_ERROR) << error;
    EXPECT_TRUE(Entries(folder).empty()) << "a name in the directory: " << Entries(folder)[0];
    ASSERT_EQ(_lwrite(file, "scratch", 7), 7u);
    HFILE again = HostOpenRead(reopen.c_str());
    ASSERT_NE(again, HFILE_ERROR) << reopen;
    // Zeroed and one byte longer than the 7 bytes read, so the text is terminated for the string
    // comparison.
    char read[8] = {};
    EXPECT_EQ(_lread(again, read, 7), 7u);
    EXPECT_STREQ(read, "scratch") << "the path opens the same file";
    HostCloseFile(again);
    HostCloseFile(file);

    // A directory that was never made: the error must carry the system's own reason. The variable
    // belongs to the whole process, so it is unset afterwards for later tests.
    setenv("TMPDIR", (folder + "/missing").c_str(), 1);
    EXPECT_EQ(HostCreateNamelessFile(&error), HFILE_ERROR);
    EXPECT_EQ(error, "cannot create a temporary file: No such file or directory");
    unsetenv("TMPDIR");
}
#endif

}  // namespace
