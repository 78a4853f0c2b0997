// Loading the module file and resolving its export table: by ordinal on Windows,
// as the Windows host does, by name natively.
#include "host/host.h"

#include "host/internal.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#endif

namespace {

#ifdef _WIN32
void *FindExport(void *library, int ordinal, const char *)
{
    return (void *)GetProcAddress((HMODULE)library, MAKEINTRESOURCEA(ordinal));
}
#else
void *FindExport(void *library, int, const char *name)
{
    return dlsym(library, name);
}
#endif

// Resolves one export into its typed slot; false (with the export named in error)
// when the module lacks it.
template <typename F>
bool Resolve(void *library, int ordinal, const char *name, F *slot, std::string *error)
{
    void *address = FindExport(library, ordinal, name);
    if (!address) {
        if (error)
            *error = std::string("export ") + name + " (ordinal " + std::to_string(ordinal) +
                     ") is missing";
        return false;
    }
    *slot = reinterpret_cast<F>(address);
    return true;
}

bool ResolveAll(PcxModule *m, std::string *error)
{
    void *l = m->library;
    return Resolve(l, 2, "qfDLLGetFileFmtNum", &m->getFileFmtNum, error) &&
           Resolve(l, 3, "DlgProcPcxInfo", &m->dlgProcPcxInfo, error) &&
           Resolve(l, 11, "qfPcxGetFormatInfo", &m->getFormatInfo, error) &&
           Resolve(l, 12, "qfPcxGetFileData", &m->getFileData, error) &&
           Resolve(l, 14, "qfPcxShowDlgFileData", &m->showDlgFileData, error) &&
           Resolve(l, 16, "qfPcxFileRead", &m->fileRead, error) &&
           Resolve(l, 17, "qfPcxFileWrite", &m->fileWrite, error) &&
           Resolve(l, 18, "qfPcxShowDlgOpenOption", &m->showDlgOpenOption, error) &&
           Resolve(l, 19, "qfPcxFileReadVector", &m->fileReadVector, error) &&
           Resolve(l, 20, "qfPcxFileWriteVector", &m->fileWriteVector, error) &&
           Resolve(l, 21, "qfPcxGetOffsetTable", &m->getOffsetTable, error) &&
           Resolve(l, 22, "qfPcxGetPreviewImage", &m->getPreviewImage, error);
}

}  // namespace

bool LoadPcxModule(const char *path, PcxModule *module, std::string *error)
{
    *module = PcxModule{};
#ifdef _WIN32
    // The module's own folder comes first for its import of Q32MISC.DLL, so that a
    // module given by path finds the support library beside it.
    // (The altered search takes the folder of an absolute path only.)
    char absolute[MAX_PATH];
    DWORD length = GetFullPathNameA(path, sizeof absolute, absolute, nullptr);
    const char *loaded = length > 0 && length < sizeof absolute ? absolute : path;
    module->library = (void *)LoadLibraryExA(loaded, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (!module->library) {
        if (error)
            *error = std::string("cannot load ") + path + " (error " +
                     std::to_string(GetLastError()) + ")";
        return false;
    }
#else
    // RTLD_LOCAL: a second module file of the same name loads on its own.
    module->library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!module->library) {
        if (error)
            *error = std::string("cannot load ") + path + ": " + dlerror();
        return false;
    }
#endif
    if (!ResolveAll(module, error)) {
        UnloadPcxModule(module);
        return false;
    }
    HostInstallReportSink();
    return true;
}

void UnloadPcxModule(PcxModule *module)
{
    if (module->library) {
#ifdef _WIN32
        FreeLibrary((HMODULE)module->library);
#else
        dlclose(module->library);
#endif
    }
    *module = PcxModule{};
}

std::string DefaultModulePath()
{
#ifdef _WIN32
    char self[MAX_PATH];
    DWORD length = GetModuleFileNameA(nullptr, self, sizeof self);
    std::string path(self, length < sizeof self ? length : 0);
    size_t slash = path.find_last_of("\\/");
#else
    char self[PATH_MAX];
    ssize_t length = readlink("/proc/self/exe", self, sizeof self - 1);
    std::string path(self, length > 0 ? (size_t)length : 0);
    size_t slash = path.find_last_of('/');
#endif
    std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash);
#ifdef _WIN32
    return folder + "\\Q32PCX.FIO";
#else
    return folder + "/Q32PCX.FIO";
#endif
}
