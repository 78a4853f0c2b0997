// _lread / _lwrite / _llseek on memory files and on file descriptors, with the
// Win32 results: -1 on errors, a failed seek leaves the position alone.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "tests/support/platform_state.h"

namespace {

// _lread and _lwrite return an unsigned UINT, so their -1 arrives as 0xFFFFFFFF; _llseek returns a
// signed LONG and is compared with plain -1.
constexpr UINT readError = (UINT)-1;

// Goes by the stored data and size, not by the position, so a test can look between two writes and
// go on where it was. The explicit length keeps zero bytes inside the text.
std::string Contents(HFILE file)
{
    return std::string((const char *)PlatformMemoryFileData(file), PlatformMemoryFileSize(file));
}

// At most 64 bytes may be asked for, the size of the buffer. The error is sorted out first,
// because as a length it would be 4294967295; a read at the end gives "" and so stays distinct
// from "<error>".
std::string ReadText(HFILE file, UINT bytes)
{
    char buffer[64] = {};
    UINT got = _lread(file, buffer, bytes);
    return got == readError ? "<error>" : std::string(buffer, got);
}

// A temporary file's descriptor, removed at the end of the test.
struct TempFile {
    // mkstemp fills in the X's in place, so the name must be a writable array. Unlinking at once
    // leaves the file reachable through fd alone, and it vanishes with the last descriptor even
    // when a test stops early.
    TempFile()
    {
        char name[] = "/tmp/q32platformXXXXXX";
        fd = mkstemp(name);
        unlink(name);
    }
    ~TempFile() { close(fd); }
    int fd;
};

}  // namespace

TEST(MemoryFiles, ReadWriteAndSeekLikeAFile)
{
    HFILE file = PlatformOpenMemoryFile("0123456789", 10);
    ASSERT_NE(file, HFILE_ERROR);
    EXPECT_GE((uint32_t)file, 0x40000000u) << "must not clash with a descriptor";
    EXPECT_TRUE(PlatformIsMemoryFile(file));
    EXPECT_FALSE(PlatformIsMemoryFile(0)) << "a descriptor";

    EXPECT_EQ(ReadText(file, 4), "0123");
    // The read left the position at 4, so -2 leads to 2. From there -3 would be -1, before the
    // start. The next read gives "23", which shows that none of the three refused seeks moved the
    // position.
    EXPECT_EQ(_llseek(file, -2, FILE_CURRENT), 2);
    EXPECT_EQ(_llseek(file, -3, FILE_CURRENT), -1) << "before the start";
    EXPECT_EQ(_llseek(file, -1, FILE_BEGIN), -1);
    EXPECT_EQ(_llseek(file, 0, 7), -1) << "no such origin";
    EXPECT_EQ(ReadText(file, 2), "23") << "a failed seek leaves the position";

    EXPECT_EQ(_llseek(file, 0, FILE_END), 10);
    EXPECT_EQ(ReadText(file, 5), "") << "nothing left";
    EXPECT_EQ(_lwrite(file, "AB", 2), 2u);
    // The file is 12 bytes long here and the seek alone does not lengthen it. Writing "Z" at 14
    // fills bytes 12 and 13 with zeros and makes the size 15.
    EXPECT_EQ(_llseek(file, 14, FILE_BEGIN), 14) << "past the end is allowed";
    EXPECT_EQ(_lwrite(file, "Z", 1), 1u);
    EXPECT_EQ(Contents(file), std::string("0123456789AB\0\0Z", 15));

    // The largest position a LONG holds. Two bytes written here would end at 0x80000001, so the
    // write is refused and the size stays 15; one step further is refused as well.
    EXPECT_EQ(_llseek(file, 0x7FFFFFFF, FILE_BEGIN), 0x7FFFFFFF);
    EXPECT_EQ(_lwrite(file, "no", 2), readError) << "beyond a 32-bit position";
    EXPECT_EQ(PlatformMemoryFileSize(file), 15u);
    EXPECT_EQ(_llseek(file, 1, FILE_CURRENT), -1);

    EXPECT_EQ(_llseek(file, 8, FILE_BEGIN), 8);
    EXPECT_EQ(ReadText(file, 20), "89AB" + std::string("\0\0Z", 3)) << "a read stops at the end";
    PlatformCloseMemoryFile(file);
    EXPECT_FALSE(PlatformIsMemoryFile(file));
    EXPECT_EQ(ReadText(file, 1), "<error>") << "closed";
    EXPECT_EQ(_llseek(file, 0, FILE_BEGIN), -1);
}

// A window reads its stretch of the file in place: positions from the stretch's start,
// its end where the stretch ends, never written through, and the file's own position
// untouched.
TEST(FileWindows, ReadAStretchOfAFileInPlace)
{
    TempFile temp;
    ASSERT_GE(temp.fd, 0);
    ASSERT_EQ(_lwrite(temp.fd, "0123456789abcdef", 16), 16u);
    // The window covers bytes 4 to 11, "456789ab". Its position 6 is byte 10 of the file, so the
    // later read of ten bytes gives "ab" and stops before "cdef".
    HFILE window = PlatformOpenFileWindow(temp.fd, 4, 8);
    ASSERT_NE(window, HFILE_ERROR);
    EXPECT_TRUE(PlatformIsFileWindow(window));
    EXPECT_TRUE(PlatformIsMemoryFile(window)) << "a handle of the layer's own";
    EXPECT_EQ(PlatformMemoryFileSize(window), 8u);
    EXPECT_EQ(ReadText(window, 3), "456");
    EXPECT_EQ(_llseek(window, -2, FILE_END), 6);
    EXPECT_EQ(ReadText(window, 10), "ab") << "the stretch ends at its size";
    EXPECT_EQ(_llseek(window, 0, FILE_BEGIN), 0);
    EXPECT_EQ(ReadText(window, 1), "4");
    EXPECT_EQ(_lwrite(window, "X", 1), readError) << "read only";
    // Duplicated descriptors share one offset, so a window that read by seeking would move this
    // one. It still stands at 16, where the write left it.
    EXPECT_EQ(_llseek(temp.fd, 0, FILE_CURRENT), 16) << "the file's position is its own";
    close(temp.fd);  // the window keeps a descriptor of its own
    // open takes the lowest free number, normally the one just closed. A window still reading
    // through the old number would get nothing from /dev/null, and the destructor again has an
    // open descriptor to close.
    temp.fd = open("/dev/null", O_RDONLY);
    EXPECT_EQ(ReadText(window, 2), "56");
    PlatformCloseMemoryFile(window);
    EXPECT_FALSE(PlatformIsMemoryFile(window));

    TempFile other;
    ASSERT_EQ(_lwrite(other.fd, "xyz", 3), 3u);
    HFILE beyond = PlatformOpenFileWindow(other.fd, 1, 10);
    EXPECT_EQ(ReadText(beyond, 20), "yz") << "a file shorter than the window reads short";
    PlatformCloseMemoryFile(beyond);
    // 1 << 31 is 2147483648, one more than the largest position. The cast to size_t keeps the
    // shift from overflowing an int.
    EXPECT_EQ(PlatformOpenFileWindow(other.fd, 0, (size_t)1 << 31), HFILE_ERROR)
        << "beyond a 32-bit position";
    EXPECT_EQ(PlatformOpenFileWindow(-1, 0, 1), HFILE_ERROR);
}

TEST(Descriptors, ReadWriteAndSeek)
{
    TempFile temp;
    ASSERT_GE(temp.fd, 0);
    EXPECT_EQ(_lwrite(temp.fd, "hello world", 11), 11u);
    EXPECT_EQ(_llseek(temp.fd, 0, FILE_CURRENT), 11);
    EXPECT_EQ(_llseek(temp.fd, -20, FILE_END), -1);
    EXPECT_EQ(_llseek(temp.fd, 0, FILE_CURRENT), 11) << "a failed seek leaves the position";
    EXPECT_EQ(_llseek(temp.fd, 6, FILE_BEGIN), 6);
    EXPECT_EQ(ReadText(temp.fd, 40), "world");
    EXPECT_EQ(ReadText(temp.fd, 40), "");
}

TEST(Descriptors, BadHandlesReportErrors)
{
    char buffer[4];
    // Three kinds of bad handle: the error value itself, a descriptor number that is not open, and
    // a number in the range of memory files that belongs to none.
    for (HFILE bad : {HFILE_ERROR, 987654, 0x40FFFFFF}) {
        EXPECT_EQ(_lread(bad, buffer, 4), readError) << bad;
        EXPECT_EQ(_lwrite(bad, "x", 1), readError) << bad;
        EXPECT_EQ(_llseek(bad, 0, FILE_BEGIN), -1) << bad;
    }
}

TEST(FileFaults, ShortWriteStoresThatManyBytes)
{
    FaultScope faults;
    HFILE file = PlatformOpenMemoryFile(nullptr, 0);

    PlatformSetShortWrite(3);
    // The count starts here and the fault strikes once: the first write stores six bytes, the
    // second stops after "ghi", the third is whole again.
    PlatformFailNth(PlatformCallWrite, 2);
    EXPECT_EQ(_lwrite(file, "abcdef", 6), 6u);
    EXPECT_EQ(_lwrite(file, "ghijkl", 6), 3u);
    EXPECT_EQ(_lwrite(file, "mn", 2), 2u);
    EXPECT_EQ(Contents(file), "abcdefghimn");

    // The limit of 5 exceeds the three bytes asked for, so one byte less than asked is stored: 2
    // of 3, and 0 of 1 in the next write.
    PlatformSetShortWrite(5);
    PlatformFailNth(PlatformCallWrite, 1);
    EXPECT_EQ(_lwrite(file, "xyz", 3), 2u) << "a failing write is always short";
    PlatformFailNth(PlatformCallWrite, 1);
    EXPECT_EQ(_lwrite(file, "!", 1), 0u);
    EXPECT_EQ(Contents(file), "abcdefghimnxy");

    PlatformSetShortWrite(-1);
    PlatformFailNth(PlatformCallWrite, 1);
    EXPECT_EQ(_lwrite(file, "zz", 2), readError);
    EXPECT_EQ(Contents(file), "abcdefghimnxy") << "a failed write stores nothing";
    PlatformCloseMemoryFile(file);
}

TEST(FileFaults, ShortReadDeliversRealData)
{
    FaultScope faults;
    HFILE file = PlatformOpenMemoryFile("ABCDEFGHIJ", 10);

    PlatformSetShortRead(2);
    PlatformFailNth(PlatformCallRead, 1);
    EXPECT_EQ(ReadText(file, 6), "AB");
    EXPECT_EQ(ReadText(file, 3), "CDE") << "the short read moved the position by what it gave";

    PlatformSetShortRead(-1);
    PlatformFailNth(PlatformCallRead, 1);
    EXPECT_EQ(ReadText(file, 3), "<error>");
    EXPECT_EQ(ReadText(file, 3), "FGH") << "a failed read consumes nothing";

    // The position is 8, with "IJ" left. Two bytes are asked for and the limit is 10, yet one byte
    // comes back.
    PlatformSetShortRead(10);
    PlatformFailNth(PlatformCallRead, 1);
    EXPECT_EQ(ReadText(file, 2), "I") << "a failing read is always short";
    PlatformCloseMemoryFile(file);
}
