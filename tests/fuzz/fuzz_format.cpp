// Display formatting with fuzzed values and regional settings: CompactPath on a
// buffer of exactly the room it may use (input length + 5), FormatThousands on
// its 14 characters, FormatByteSize and FormatResolution on the dialog's 96.
// Where the result is fully determined it is compared with a reference written
// here from the rules; elsewhere only the bounds and the terminator are checked.
//
// Input: 0 settings (bit 0 sThousand given, bit 1 iMeasure given, bit 2 no settings
// file, bits 3-4 separator length 0-3), 1-3 separator characters, 4 iMeasure choice,
// 5-8 number, 9-12 byte count, 13-16 resolution, 17-20 path limit, then the path.
#include <unistd.h>

#include <cstring>
#include <string>

#include "dialog/dialog.h"
#include "fuzz_support.h"

namespace {

constexpr size_t thousandsSize = 14;
constexpr size_t dialogTextSize = 96;
constexpr size_t longestPath = 259;  // what FileData.fileName holds

std::string settingsPath;
const char missingSettings[] = "/nonexistent/q32pcx-fuzz/win.ini";

INT Int32(const uint8_t *p)
{
    return (INT)((uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24);
}

// Characters that an initialisation file keeps as they are in a value (quotes go).
char SeparatorChar(uint8_t b)
{
    static const char safe[] = ".,_-:/|*+#~!?@$%&^`()<>{}0123456789abcXYZ\xB7";
    return safe[b % (sizeof safe - 1)];
}

struct Settings {
    bool fileExists;
    bool thousandGiven;
    bool measureGiven;
    std::string separator;  // as written in the file
    INT measure;
};

Settings ReadSettings(const uint8_t *fixed)
{
    static const INT measures[] = {0, 1, 2, -1, 12345, 0, 1, 0};
    Settings settings;
    settings.thousandGiven = fixed[0] & 1;
    settings.measureGiven = fixed[0] & 2;
    settings.fileExists = !(fixed[0] & 4);
    for (int i = 0; i < ((fixed[0] >> 3) & 3); ++i)
        settings.separator += SeparatorChar(fixed[1 + i]);
    settings.measure = measures[fixed[4] % 8];
    return settings;
}

void WriteSettings(const Settings &settings)
{
    if (!settings.fileExists) {
        PlatformSetProfilePath(missingSettings);
        return;
    }
    std::string text = "[intl]\n";
    if (settings.thousandGiven)
        text += "sThousand=" + settings.separator + "\n";
    if (settings.measureGiven)
        text += "iMeasure=" + std::to_string(settings.measure) + "\n";
    FILE *file = std::fopen(settingsPath.c_str(), "wb");
    fuzz::Check(file != nullptr, "settings file");
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
    PlatformSetProfilePath(settingsPath.c_str());
}

// ---- references, for the inputs whose result the rules settle ------------------------------
std::string Separator(const Settings &settings)
{
    if (!settings.fileExists || !settings.thousandGiven)
        return ",";
    return settings.separator.substr(0, 1);
}

std::string Grouped(int64_t value, const std::string &separator)
{
    std::string digits = std::to_string(value);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += separator;
        out += digits[i];
    }
    return out;
}

bool Inches(const Settings &settings)
{
    return !settings.fileExists || !settings.measureGiven || settings.measure != 0;
}

// CompactPath where the rules settle it: the last backslash lies past the first
// three characters. Returns false for the other paths.
bool CompactedPath(const std::string &path, INT limit, std::string &out)
{
    int64_t fit = limit > 260 ? 260 : limit;
    if ((int64_t)path.size() <= fit) {
        out = path;
        return true;
    }
    size_t last = path.rfind('\\');
    if (last == std::string::npos || last < 3)
        return false;
    std::string directories = path.substr(3, last - 2);
    std::string name = path.substr(last + 1);
    int64_t length = (int64_t)path.size() + 4;
    while (length > fit && !directories.empty()) {
        size_t cut = directories.find('\\') + 1;
        directories.erase(0, cut);
        length -= (int64_t)cut;
    }
    out = path.substr(0, 3) + "...\\" + directories + name;
    return true;
}

// ---- the four routines ---------------------------------------------------------------------------
size_t TerminatedLength(const char *text, size_t room, const char *what)
{
    const void *end = std::memchr(text, 0, room);
    fuzz::Check(end != nullptr, what);
    return (size_t)(static_cast<const char *>(end) - text);
}

void RunThousands(INT value, const Settings &settings)
{
    char *out = static_cast<char *>(std::malloc(thousandsSize));
    FormatThousands(value, out, thousandsSize);
    TerminatedLength(out, thousandsSize, "FormatThousands: no terminator");
    if (value >= 0)
        fuzz::Check(Grouped(value, Separator(settings)) == out, "FormatThousands: wrong text");
    std::free(out);
}

void RunByteSize(INT bytes, const Settings &settings)
{
    char *out = static_cast<char *>(std::malloc(dialogTextSize));
    FormatByteSize(bytes, out, dialogTextSize);
    TerminatedLength(out, dialogTextSize, "FormatByteSize: no terminator");
    if (bytes >= 0) {
        bool kilo = bytes > 101376;
        int64_t shown = kilo ? ((int64_t)bytes + 512) / 1024 : bytes;
        std::string want = Grouped(shown, Separator(settings)) + (kilo ? " Ko" : " Octets");
        fuzz::Check(want == out, "FormatByteSize: wrong text");
    }
    std::free(out);
}

void RunResolution(INT resolution, const Settings &settings)
{
    char *out = static_cast<char *>(std::malloc(dialogTextSize));
    FormatResolution(resolution, out, dialogTextSize);
    TerminatedLength(out, dialogTextSize, "FormatResolution: no terminator");
    if ((int64_t)resolution + 12700 <= INT32_MAX) {  // no wrap in the sum: the rules settle it
        bool inches = Inches(settings);
        int64_t n = inches ? ((int64_t)resolution + 5000) / 10000 : ((int64_t)resolution + 12700) / 25400;
        std::string want = std::to_string((uint16_t)n) + (inches ? " Pixels/Pouce" : " Pixels/Cm");
        fuzz::Check(want == out, "FormatResolution: wrong text");
    }
    std::free(out);
}

void RunCompactPath(const uint8_t *text, size_t size, INT limit)
{
    std::string path;
    for (size_t i = 0; i < size && path.size() < longestPath; ++i)
        if (text[i] != 0)
            path += (char)text[i];
    size_t room = path.size() + 5;
    char *buffer = static_cast<char *>(std::malloc(room));
    std::memcpy(buffer, path.c_str(), path.size() + 1);
    CompactPath(buffer, limit, (int)room);
    size_t length = TerminatedLength(buffer, room, "CompactPath: no terminator");
    fuzz::Check(length <= path.size() + 4, "CompactPath: more than four characters longer");
    std::string want;
    if (CompactedPath(path, limit, want))
        fuzz::Check(want == buffer, "CompactPath: wrong text");
    std::free(buffer);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz::AttachModuleOnce();
    char name[] = "/tmp/q32pcx-fuzz-winini-XXXXXX";
    int fd = mkstemp(name);
    fuzz::Check(fd >= 0, "temporary settings file");
    close(fd);
    settingsPath = name;
    std::atexit([] { unlink(settingsPath.c_str()); });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (settingsPath.empty())
        LLVMFuzzerInitialize(nullptr, nullptr);
    fuzz::LeftBehindCheck leftBehind;
    uint8_t fixed[21] = {};
    size_t used = size < sizeof fixed ? size : sizeof fixed;
    std::memcpy(fixed, data, used);
    Settings settings = ReadSettings(fixed);
    WriteSettings(settings);
    RunThousands(Int32(fixed + 5), settings);
    RunByteSize(Int32(fixed + 9), settings);
    RunResolution(Int32(fixed + 13), settings);
    RunCompactPath(data + used, size - used, Int32(fixed + 17));
    PlatformSetProfilePath(nullptr);
    return 0;
}
