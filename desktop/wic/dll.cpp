// The WIC decoder's DLL: its class factory, and its registration as WIC expects it (the
// class, the decoder category's instance, the container format, pixel formats, file
// extensions, MIME types and the patterns of the first bytes), for regsvr32.
#include <windows.h>
#include <wincodec.h>

#include <string>

#include "desktop/core/module.h"
#include "desktop/wic/decoder.h"
#include "desktop/wic/guids.h"

namespace {

// Set once by DllMain when the process loads the DLL, before COM can call the other exports.
// SelfPath needs it: with a null handle GetModuleFileNameA would name the host's executable, and
// both the registration and DesktopModulePath would point there.
HMODULE self;

// DllGetClassObject hands out the one static instance below, and CreateInstance makes a fresh
// decoder on each call, so the factory itself holds no state.
class Factory : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID id, void **object) override
    {
        if (!object)
            return E_INVALIDARG;
        if (id == IID_IUnknown || id == IID_IClassFactory) {
            *object = this;
            // COM expects a reference for each pointer handed out; here the call changes nothing,
            // since the counts are constants.
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    // One static factory: its references keep nothing alive.
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *outer, REFIID id, void **object) override
    {
        if (!object)
            return E_INVALIDARG;
        *object = nullptr;
        // Aggregation is refused: an outer object would have to own the decoder's IUnknown, which
        // NewQ32PcxDecoder has no way to take.
        if (outer)
            return CLASS_E_NOAGGREGATION;
        IWICBitmapDecoder *decoder = NewQ32PcxDecoder();
        if (!decoder)
            return E_OUTOFMEMORY;
        // The decoder arrives with one reference and a successful QueryInterface adds the
        // caller's. The Release below drops the first, so the caller ends up with exactly one; if
        // the interface is refused, that Release gives up the only one.
        HRESULT result = decoder->QueryInterface(id, object);
        decoder->Release();
        return result;
    }

    // The DLL is never unloaded (DllCanUnloadNow): nothing to lock.
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

Factory factory;

std::string GuidText(const GUID &guid)
{
    // The braced form has 38 characters, 39 with the NUL, so 40 always suffices. They are all
    // ASCII, so narrowing each wchar_t to char loses nothing.
    wchar_t wide[40];
    StringFromGUID2(guid, wide, 40);
    return std::string(wide, wide + wcslen(wide));
}

std::string SelfPath()
{
    char path[MAX_PATH];
    DWORD length = GetModuleFileNameA(self, path, sizeof path);
    // A path that doesn't fit returns the full buffer size, and a failure returns 0; both give an
    // empty string rather than a cut path.
    return std::string(path, length < sizeof path ? length : 0);
}

// Creates the key, with any missing parents, or opens the existing one. A null name writes the
// key's default value. The size counts the NUL, as REG_SZ wants: "Both" is stored as 5 bytes.
bool SetString(HKEY root, const std::string &key, const char *name, const std::string &value)
{
    HKEY opened;
    if (RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &opened, nullptr) != ERROR_SUCCESS)
        return false;
    LONG done = RegSetValueExA(opened, name, 0, REG_SZ, (const BYTE *)value.c_str(), (DWORD)value.size() + 1);
    RegCloseKey(opened);
    return done == ERROR_SUCCESS;
}

// The same for raw data: size is in bytes and is stored as given, 4 for a REG_DWORD.
bool SetValue(HKEY root, const std::string &key, const char *name, DWORD type, const void *data, DWORD size)
{
    HKEY opened;
    if (RegCreateKeyExA(root, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &opened, nullptr) != ERROR_SUCCESS)
        return false;
    LONG done = RegSetValueExA(opened, name, 0, type, (const BYTE *)data, size);
    RegCloseKey(opened);
    return done == ERROR_SUCCESS;
}

// The first bytes a PCX (manufacturer 10, versions 0 and 2 to 5) or DCX file starts with.
struct Pattern {
    BYTE bytes[4];
    BYTE mask[4];
    // How many entries of bytes and mask count; the rest are zero filler and are not registered.
    DWORD length;
};
const Pattern patterns[] = {
    {{0x0A, 0x00}, {0xFF, 0xFF}, 2}, {{0x0A, 0x02}, {0xFF, 0xFF}, 2}, {{0x0A, 0x03}, {0xFF, 0xFF}, 2},
    {{0x0A, 0x04}, {0xFF, 0xFF}, 2}, {{0x0A, 0x05}, {0xFF, 0xFF}, 2},
    {{0xB1, 0x68, 0xDE, 0x3A}, {0xFF, 0xFF, 0xFF, 0xFF}, 4},
};

const GUID *const pixelFormats[] = {&GUID_WICPixelFormatBlackWhite, &GUID_WICPixelFormat8bppGray,
                                    &GUID_WICPixelFormat8bppIndexed, &GUID_WICPixelFormat24bppBGR};

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        self = instance;
        // Only the process attach matters here, so thread notifications are turned off.
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

// The module beside this DLL: regsvr32 records the DLL's absolute path, and with it the
// module's.
const char *DesktopModulePath()
{
    // Built on the first call and kept, so the returned pointer stays valid. "C:\Apps\x.dll" gives
    // "C:\Apps\Q32PCX.FIO"; an empty SelfPath gives ".\Q32PCX.FIO", relative to the current
    // directory.
    static std::string path = [] {
        std::string dll = SelfPath();
        size_t slash = dll.find_last_of("\\/");
        return (slash == std::string::npos ? std::string(".") : dll.substr(0, slash)) + "\\Q32PCX.FIO";
    }();
    return path.c_str();
}

extern "C" HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID id, void **object)
{
    if (!object)
        return E_INVALIDARG;
    *object = nullptr;
    if (clsid != CLSID_Q32PcxWicDecoder)
        return CLASS_E_CLASSNOTAVAILABLE;
    return factory.QueryInterface(id, object);
}

extern "C" HRESULT STDAPICALLTYPE DllCanUnloadNow()
{
    // Never: the module it loaded stays for the process (its state and lock are the
    // process's), and with it this DLL.
    return S_FALSE;
}

extern "C" HRESULT STDAPICALLTYPE DllRegisterServer()
{
    std::string clsid = GuidText(CLSID_Q32PcxWicDecoder);
    std::string key = "CLSID\\" + clsid;
    // The entry by which WIC finds the decoder when it enumerates the category; the class key
    // alone would only let COM create it.
    std::string instance = "CLSID\\" + GuidText(CATID_WICBitmapDecoders) + "\\Instance\\" + clsid;
    DWORD zero = 0, one = 1;
    // The chain stops at the first write that fails, and the loops below then write nothing more;
    // keys written before it remain.
    bool ok = SetString(HKEY_CLASSES_ROOT, key, nullptr, "Q32PCX PCX and DCX decoder") &&
              SetString(HKEY_CLASSES_ROOT, key, "FriendlyName", "Q32PCX PCX and DCX decoder") &&
              SetString(HKEY_CLASSES_ROOT, key, "Author", "Q32PCX") &&
              SetString(HKEY_CLASSES_ROOT, key, "Description", "PCX (PC Paintbrush) and DCX images") &&
              SetString(HKEY_CLASSES_ROOT, key, "Version", "1.0.0.0") &&
              SetString(HKEY_CLASSES_ROOT, key, "ContainerFormat", GuidText(GUID_ContainerFormatQ32Pcx)) &&
              SetString(HKEY_CLASSES_ROOT, key, "Vendor", GuidText(GUID_VendorQ32Pcx)) &&
              SetString(HKEY_CLASSES_ROOT, key, "FileExtensions", ".pcx,.dcx") &&
              SetString(HKEY_CLASSES_ROOT, key, "MimeTypes", "image/vnd.zbrush.pcx,image/x-pcx,image/x-dcx") &&
              SetValue(HKEY_CLASSES_ROOT, key, "SupportsAnimation", REG_DWORD, &zero, 4) &&
              SetValue(HKEY_CLASSES_ROOT, key, "SupportMultiframe", REG_DWORD, &one, 4) &&
              SetValue(HKEY_CLASSES_ROOT, key, "SupportsLossless", REG_DWORD, &one, 4) &&
              SetString(HKEY_CLASSES_ROOT, key + "\\InprocServer32", nullptr, SelfPath()) &&
              SetString(HKEY_CLASSES_ROOT, key + "\\InprocServer32", "ThreadingModel", "Both") &&
              SetString(HKEY_CLASSES_ROOT, instance, "CLSID", clsid) &&
              SetString(HKEY_CLASSES_ROOT, instance, "FriendlyName", "Q32PCX PCX and DCX decoder");
    // Each format is a subkey named by its GUID with an empty default value; the name is the
    // information.
    for (const GUID *format : pixelFormats)
        ok = ok && SetString(HKEY_CLASSES_ROOT, key + "\\Formats\\" + GuidText(*format), nullptr, "");
    // Subkeys are numbered from 0, here "0" to "5". Position 0 anchors each pattern at the start
    // of the file, and p.length sizes both Pattern and Mask: 2 bytes for the PCX entries, 4 for
    // DCX.
    for (size_t i = 0; ok && i < sizeof patterns / sizeof patterns[0]; ++i) {
        std::string pattern = key + "\\Patterns\\" + std::to_string(i);
        const Pattern &p = patterns[i];
        ok = SetValue(HKEY_CLASSES_ROOT, pattern, "Position", REG_DWORD, &zero, 4) &&
             SetValue(HKEY_CLASSES_ROOT, pattern, "Length", REG_DWORD, &p.length, 4) &&
             SetValue(HKEY_CLASSES_ROOT, pattern, "Pattern", REG_BINARY, p.bytes, p.length) &&
             SetValue(HKEY_CLASSES_ROOT, pattern, "Mask", REG_BINARY, p.mask, p.length);
    }
    return ok ? S_OK : E_ACCESSDENIED;
}

extern "C" HRESULT STDAPICALLTYPE DllUnregisterServer()
{
    std::string clsid = GuidText(CLSID_Q32PcxWicDecoder);
    // The whole tree has to go, because the class key has subkeys of its own (InprocServer32,
    // Formats, Patterns). Results are not checked, so unregistering twice also returns S_OK.
    RegDeleteTreeA(HKEY_CLASSES_ROOT, ("CLSID\\" + clsid).c_str());
    RegDeleteTreeA(HKEY_CLASSES_ROOT,
                   ("CLSID\\" + GuidText(CATID_WICBitmapDecoders) + "\\Instance\\" + clsid).c_str());
    return S_OK;
}
