// Helpers the commands of q32pcx share.
#include "tools/q32pcx/common.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#else
#include <unistd.h>
#endif

#include "tools/q32pcx/system_error.h"

// Gives the q32pcx commands their common support: finding and loading the module, printing errors
// and reports on stderr, and reading values out of the module's properties dialog. LoadToolModule
// asks ToolModulePath for a path, then hands it to LoadPcxModule. For the dialog,
// ReadPropertiesDialog records a view, DialogFields turns it into labelled values, and
// DialogFieldKey maps a control id to a key. The defaults are one static object returned by
// reference, so a change made through it is seen by later callers.
SharedOptions &ToolDefaults()
{
    static SharedOptions defaults;
    return defaults;
}

int UsageError(const char *command, const std::string &message)
{
    if (command && *command) {
        std::fprintf(stderr, "q32pcx %s: %s\n", command, message.c_str());
        std::fprintf(stderr, "Try 'q32pcx %s --help'.\n", command);
    } else {
        std::fprintf(stderr, "q32pcx: %s\n", message.c_str());
        std::fprintf(stderr, "Try 'q32pcx --help'.\n");
    }
    return exitUsage;
}

namespace {

// The path made absolute: a name without a folder is the file in the working
// directory, never one the library search path finds, and the module's path as
// printed is the whole of it.
std::string AbsolutePath(const std::string &path)
{
#ifdef _WIN32
    char absolute[MAX_PATH];
    DWORD length = GetFullPathNameA(path.c_str(), sizeof absolute, absolute, nullptr);
    // On success the length leaves out the terminator; when the buffer is too small it is the size
    // needed. Both that case and a zero for failure keep the path as given.
    return length > 0 && length < sizeof absolute ? std::string(absolute, length) : path;
#else
    if (path.empty() || path[0] == '/')
        return path;
    std::string relative = path;
    // Strips leading "./" with repeated slashes: ".//./a" becomes "./a", then "a".
    while (relative.compare(0, 2, "./") == 0)
        relative.erase(0, relative.find_first_not_of('/', 2));
    std::vector<char> directory(4096);
    // ERANGE means the buffer is too short, so it doubles from 4096 bytes up to 2 MiB; another
    // error ends the search at once.
    while (!getcwd(directory.data(), directory.size())) {
        if (errno != ERANGE || directory.size() > (1u << 20))
            return "./" + relative;  // still a path, not a name to look up
        directory.resize(directory.size() * 2);
    }
    std::string absolute = directory.data();
    // The root directory already ends in a slash, so none is added there.
    return absolute + (absolute.back() == '/' ? "" : "/") + relative;
#endif
}

bool Exists(const std::string &path)
{
#ifdef _WIN32
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
#else
    return access(path.c_str(), F_OK) == 0;
#endif
}

}  // namespace

std::string ToolModulePath(const SharedOptions &options)
{
    if (!options.modulePath.empty())
        return AbsolutePath(options.modulePath);
    // A variable set to an empty string counts as unset.
    if (const char *fromEnvironment = std::getenv("Q32PCX_MODULE"); fromEnvironment && *fromEnvironment)
        return AbsolutePath(fromEnvironment);
    std::string beside = DefaultModulePath();
    // For "/opt/bin/Q32PCX.FIO", name is 9, folder is "/opt/bin" and up is 5, which gives
    // "/opt/lib/q32pcx/Q32PCX.FIO".
    size_t name = BaseNameStart(beside);
    // The tool's folder is .../bin: the installed module is in .../lib/q32pcx.
    std::string folder = beside.substr(0, name ? name - 1 : 0);
    size_t up = BaseNameStart(folder);
    std::string installed = folder.substr(0, up) + "lib/q32pcx/" + beside.substr(name);
    // The installed path is used only when it exists and the one beside the tool does not; with
    // neither, the path beside is returned.
    return Exists(beside) || up == 0 || !Exists(installed) ? beside : installed;
}

bool LoadToolModule(const SharedOptions &options, PcxModule *module)
{
    std::string path = ToolModulePath(options);
    HostCollectReports();
    std::string error;
    if (!LoadPcxModule(path.c_str(), module, &error)) {
        std::fprintf(stderr, "q32pcx: %s\n", error.c_str());
        return false;
    }
    return true;
}

void PrintFileReports(const char *path, const std::vector<HostReport> &reports,
                      const std::string &fallback)
{
    // With no reports and an empty fallback, nothing is printed.
    if (reports.empty() && !fallback.empty())
        std::fprintf(stderr, "q32pcx: %s: %s\n", path, fallback.c_str());
    for (const HostReport &report : reports)
        std::fprintf(stderr, "q32pcx: %s: %s (%s, message %d)\n", path, report.text.c_str(),
                     report.context().c_str(), report.messageId);
}

const HostReport *DecidingReport(const std::vector<HostReport> &reports)
{
    // Points into the caller's vector, so it lasts only as long as that vector is unchanged; null
    // when there are no reports.
    return reports.empty() ? nullptr : &reports.back();
}

size_t BaseNameStart(const std::string &path)
{
    size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? 0 : slash + 1;
}

std::string LastSystemError()
{
    return SystemErrorText(LastSystemErrorCode());
}

void ClearSystemError()
{
    ForgetSystemError();
}

// Meaningful only after ClearSystemError, since a call that succeeds need not reset an older
// error.
bool SystemErrorSet()
{
#ifdef _WIN32
    return GetLastError() != 0;
#else
    return errno != 0;
#endif
}

bool IsTerminal(int fd)
{
#ifdef _WIN32
    return _isatty(fd) != 0;
#else
    return isatty(fd) != 0;
#endif
}

std::string WithoutMnemonic(const std::string &text)
{
    std::string plain;
    for (size_t i = 0; i < text.size(); ++i) {
        // The character after the mark is copied unexamined, so "A&&&B" gives "A&B"; a lone & at
        // the end stays.
        if (text[i] == '&' && i + 1 < text.size())
            ++i;
        plain += text[i];
    }
    return plain;
}

size_t DisplayWidth(const std::string &text)
{
    size_t width = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so the two bytes of "é"
    // count once.
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80)
            ++width;
    return width;
}

namespace {

bool IsGroupBox(const HostDialogControl &control)
{
    // The low four bits hold the button's type; the mask drops the other style flags.
    return control.className == "BUTTON" && (control.style & 0xF) == 0x7;  // BS_GROUPBOX
}

}  // namespace

std::vector<DialogField> DialogFields(const HostDialogView &view)
{
    std::vector<DialogField> fields;
    std::string group, label;
    for (const HostDialogControl &control : view.controls) {
        if (IsGroupBox(control)) {
            group = WithoutMnemonic(control.text);
        } else if (control.className == "STATIC" && control.id == -1) {
            label = WithoutMnemonic(control.text);
        } else if (control.className == "STATIC" || control.className == "EDIT") {
            fields.push_back({group, label, control.id, control.text});
            // A label serves one value only, so a value without its own gets an empty one; the
            // group stays until the next group box.
            label.clear();
        }
    }
    return fields;
}

const char *DialogFieldKey(int id)
{
    switch (id) {
    case 121: return "dataType";
    case 122: return "width";
    case 123: return "height";
    case 124: return "resolution";
    case 125: return "imageSize";
    case 126: return "fileName";
    case 127: return "format";
    case 128: return "compression";
    case 129: return "preview";
    case 130: return "fileSize";
    case 131: return "readable";
    // Other ids have no key, so callers must be ready for null.
    default: return nullptr;
    }
}

bool ReadPropertiesDialog(const PcxModule &module, HGLOBAL fileData, HostDialogView *view)
{
    bool seen = false;
    INT_PTR result = HostShowDialog(module, fileData, FALSE, FALSE, [&](const HostDialogView &open) {
        *view = open;
        seen = true;
        return IDOK;
    });
    // Without the flag, a result of IDOK alone would not prove that *view was filled.
    return seen && result == IDOK;
}
