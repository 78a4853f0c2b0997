// The WIC decoder under Wine, two ways:
//   wic_test --system DLL FIXTURES   registers DLL with regsvr32, then opens every read fixture
//                                    as any Windows program does, through the imaging
//                                    factory's CreateDecoderFromFilename, and unregisters it;
//   wic_test --factory DLL FIXTURES  the DLL's own class factory (DllGetClassObject), its
//                                    decoder initialized on a file stream.
// Either way: each fixture's pixels (converted by WIC) are the fixture's
// reference PPM, a DCX file's pages are its frames, and a file the module turns down is
// refused (by the factory's decoder with the module's reason in English).
#include <windows.h>
#include <shlwapi.h>
#include <wincodec.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "desktop/wic/guids.h"

namespace {

// Check is what raises this. main runs the fixtures only while it is 0 and derives the exit status
// from it at the end.
int failures = 0;

// Records a failure and goes on, so one run reports as many as it can. A caller that cannot
// continue has to return by itself.
void Check(bool ok, const std::string &what)
{
    if (!ok) {
        ++failures;
        std::printf("FAILED: %s\n", what.c_str());
    }
}

// A file that cannot be opened gives an empty vector, not an error; ReadPpm then rejects it for
// its missing magic.
std::vector<unsigned char> Slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The temporary stream is destroyed at the end of the statement, which closes the file before a
// decoder opens it.
void Spill(const std::string &path, const std::vector<unsigned char> &bytes)
{
    std::ofstream(path, std::ios::binary).write((const char *)bytes.data(), (std::streamsize)bytes.size());
}

// A binary PPM's size and pixels, as BGR.
bool ReadPpm(const std::string &path, UINT *width, UINT *height, std::vector<unsigned char> *bgr)
{
    std::vector<unsigned char> data = Slurp(path);
    std::string text(data.begin(), data.end());
    std::istringstream header(text);
    std::string magic;
    int max = 0;
    header >> magic >> *width >> *height >> max;
    if (magic != "P6" || max != 255)
        return false;
    // Exactly one whitespace byte separates the maximum from the pixels. For "P6", "13 7" and
    // "255" on lines of their own, tellg gives 11, the pixels start at 12 and take 3 * 13 * 7 =
    // 273 bytes.
    size_t at = (size_t)header.tellg() + 1, bytes = 3 * (size_t)*width * *height;
    if (at + bytes > data.size())
        return false;
    bgr->assign(data.begin() + (long)at, data.begin() + (long)(at + bytes));
    // PPM stores red first; swapping the outer bytes of each triple gives the order FramePixels
    // produces.
    for (size_t i = 0; i < bytes; i += 3)
        std::swap((*bgr)[i], (*bgr)[i + 2]);
    return true;
}

// Widens byte by byte without a code page, so it suits ASCII paths only.
std::wstring Wide(const std::string &text)
{
    return std::wstring(text.begin(), text.end());
}

// Success hands the caller a decoder ready to read, which the caller releases. After a failure the
// pointer must be null, which CheckRefused tests.
struct Opener {
    virtual ~Opener() = default;
    virtual HRESULT Open(const std::string &path, IWICBitmapDecoder **decoder) = 0;
};

// As a program opens an image: the system's factory finds the decoder in the registry.
struct SystemOpener : Opener {
    // Must be set by main before the first Open.
    IWICImagingFactory *factory = nullptr;
    HRESULT Open(const std::string &path, IWICBitmapDecoder **decoder) override
    {
        return factory->CreateDecoderFromFilename(Wide(path).c_str(), nullptr, GENERIC_READ,
                                                  WICDecodeMetadataCacheOnDemand, decoder);
    }
};

// The DLL's own factory, without the registry.
struct FactoryOpener : Opener {
    IClassFactory *classes = nullptr;
    HRESULT Open(const std::string &path, IWICBitmapDecoder **decoder) override
    {
        // Creation and initialization are separate steps here: the new decoder knows no file until
        // Initialize gets the stream.
        HRESULT result = classes->CreateInstance(nullptr, IID_IWICBitmapDecoder, (void **)decoder);
        if (FAILED(result))
            return result;
        IStream *stream = nullptr;
        result = SHCreateStreamOnFileW(Wide(path).c_str(), STGM_READ | STGM_SHARE_DENY_WRITE, &stream);
        if (SUCCEEDED(result)) {
            // The stream is released whether or not Initialize succeeds; under COM's rules a
            // decoder that needs it later holds a reference of its own.
            result = (*decoder)->Initialize(stream, WICDecodeMetadataCacheOnDemand);
            stream->Release();
        }
        // A created decoder that got no usable stream is given back here, so that the caller sees
        // the failure code together with a null pointer.
        if (FAILED(result)) {
            (*decoder)->Release();
            *decoder = nullptr;
        }
        return result;
    }
};

// Frame index of the decoder as 24-bit BGR rows, through WIC's converter to 32-bit BGRA
// (Wine's converter reaches 24-bit BGR from few forms, 32-bit BGRA from every one).
bool FramePixels(IWICBitmapDecoder *decoder, UINT index, UINT *width, UINT *height,
                 std::vector<unsigned char> *bgr, std::string *why)
{
    IWICBitmapFrameDecode *frame = nullptr;
    HRESULT result = decoder->GetFrame(index, &frame);
    if (FAILED(result)) {
        *why = "GetFrame failed";
        return false;
    }
    IWICBitmapSource *converted = nullptr;
    // The frame can be released straight after this call because the converted source keeps its
    // own reference to whatever it reads from.
    result = WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, frame, &converted);
    frame->Release();
    if (FAILED(result)) {
        *why = "WICConvertBitmapSource failed";
        return false;
    }
    converted->GetSize(width, height);
    // Four bytes a pixel without padding: a 13 x 7 frame has a stride of 52 and a buffer of 364
    // bytes.
    UINT stride = 4 * *width;
    std::vector<unsigned char> bgra((size_t)stride * *height, 0);
    result = converted->CopyPixels(nullptr, stride, (UINT)bgra.size(), bgra.data());
    converted->Release();
    bgr->clear();
    // Copies the first three bytes of every four and drops alpha, so the result compares directly
    // with ReadPpm's. It runs even when CopyPixels failed; the return value tells whether the
    // bytes count.
    for (size_t i = 0; i < bgra.size(); i += 4)
        bgr->insert(bgr->end(), bgra.begin() + (long)i, bgra.begin() + (long)i + 3);
    if (FAILED(result)) {
        char code[16];
        std::snprintf(code, sizeof code, "%08lX", (unsigned long)result);
        *why = std::string("CopyPixels failed (hr ") + code + ")";
    }
    return SUCCEEDED(result);
}

// Compares one file's first frame with its reference. An unreadable reference is itself a failure,
// so a lost PPM cannot pass unnoticed.
void CheckFixture(Opener &opener, const std::string &pcx, const std::string &ppm)
{
    UINT width = 0, height = 0, w = 0, h = 0;
    std::vector<unsigned char> expected, got;
    if (!ReadPpm(ppm, &width, &height, &expected)) {
        Check(false, ppm + ": reference unreadable");
        return;
    }
    IWICBitmapDecoder *decoder = nullptr;
    HRESULT result = opener.Open(pcx, &decoder);
    Check(SUCCEEDED(result), pcx + ": not opened (hr " + std::to_string((long)result) + ")");
    if (FAILED(result))
        return;
    // Matching pixels alone would not prove that this DLL was used, as the system's factory may
    // pick some other decoder that reads the file.
    GUID container = {};
    decoder->GetContainerFormat(&container);
    Check(container == GUID_ContainerFormatQ32Pcx, pcx + ": another decoder took it");
    std::string why;
    bool read = FramePixels(decoder, 0, &w, &h, &got, &why);
    Check(read, pcx + ": " + why);
    // Skipped when the read failed, so that one cause is not reported twice.
    Check(!read || (w == width && h == height && got == expected), pcx + ": pixels differ from " + ppm);
    decoder->Release();
}

// Builds a two-page DCX by hand from two fixtures, independently of the module's own table writer.
void CheckDcx(Opener &opener, const std::string &fixtures, const std::string &work)
{
    std::vector<unsigned char> first = Slurp(fixtures + "\\nb-c16-13x7.pcx");
    std::vector<unsigned char> second = Slurp(fixtures + "\\im-rgb-13x7.pcx");
    // The table takes 4100 bytes: a 4-byte identifier and 1024 offsets of 4 bytes. Filling it with
    // zeros leaves the third offset 0, which ends the page list.
    std::vector<unsigned char> dcx(4100, 0);
    auto put = [&](size_t at, UINT32 value) { std::memcpy(dcx.data() + at, &value, 4); };
    put(0, 987654321u);
    put(4, 4100);
    // Offsets count from the start of the file, so the second page begins where the first one's
    // bytes end.
    put(8, (UINT32)(4100 + first.size()));
    dcx.insert(dcx.end(), first.begin(), first.end());
    dcx.insert(dcx.end(), second.begin(), second.end());
    std::string path = work + "\\two.dcx";
    Spill(path, dcx);
    IWICBitmapDecoder *decoder = nullptr;
    HRESULT result = opener.Open(path, &decoder);
    Check(SUCCEEDED(result), "two.dcx: not opened");
    if (FAILED(result))
        return;
    UINT frames = 0;
    decoder->GetFrameCount(&frames);
    Check(frames == 2, "two.dcx: " + std::to_string(frames) + " frames, not 2");
    UINT width, height, w, h;
    std::vector<unsigned char> expected, got;
    std::string why;
    ReadPpm(fixtures + "\\im-rgb-13x7.ppm", &width, &height, &expected);
    // Frames count from 0, so index 1 is the second page and index 2, asked for below, is the
    // first one past the end.
    Check(FramePixels(decoder, 1, &w, &h, &got, &why) && got == expected, "two.dcx: page 2's pixels");
    IWICBitmapFrameDecode *missing = nullptr;
    Check(decoder->GetFrame(2, &missing) == WINCODEC_ERR_FRAMEMISSING, "two.dcx: a third frame");
    decoder->Release();
}

// The reason is checked only when asked for, which main does for --factory alone; through the
// system's factory it is enough that opening fails.
void CheckRefused(Opener &opener, const std::string &fixtures, const std::string &work, bool reason)
{
    std::vector<unsigned char> cut = Slurp(fixtures + "\\im-rgb-13x7.pcx");
    // A PCX header is 128 bytes long, so 60 bytes end inside it.
    cut.resize(60);
    std::string path = work + "\\cut.pcx";
    Spill(path, cut);
    IWICBitmapDecoder *decoder = nullptr;
    // Clears the thread's error object, so that a description found afterwards cannot stem from an
    // earlier call.
    SetErrorInfo(0, nullptr);
    HRESULT result = opener.Open(path, &decoder);
    Check(FAILED(result) && !decoder, "cut.pcx: opened");
    if (!reason)
        return;
    Check(result == WINCODEC_ERR_BADIMAGE, "cut.pcx: not WINCODEC_ERR_BADIMAGE");
    IErrorInfo *info = nullptr;
    BSTR text = nullptr;
    // GetErrorInfo answers S_FALSE when there is no error object, and SUCCEEDED would accept that,
    // hence the comparison with S_OK.
    bool described = GetErrorInfo(0, &info) == S_OK && info && SUCCEEDED(info->GetDescription(&text));
    // A null BSTR stands for an empty string but must not reach the wstring constructor. The copy
    // also lets the text be freed below.
    std::wstring description = described && text ? text : L"";
    Check(description.find(L"not a PCX file (821/1/1)") != std::wstring::npos,
          "cut.pcx: the reason is not the module's report in English");
    if (text)
        SysFreeString(text);
    if (info)
        info->Release();
}

// Returns regsvr32's exit code, 0 for success, or -1 when it could not be started. The /s switch
// suppresses message boxes, which would block an unattended run, and the quotes allow spaces in
// the DLL's path.
int RegisterServer(const std::string &dll, bool unregister)
{
    std::string command = std::string("regsvr32.exe /s ") + (unregister ? "/u " : "") + "\"" + dll + "\"";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
        return -1;
    // The registry entries must be complete before the imaging factory looks for the decoder, so
    // the call waits for the process to end.
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    return (int)code;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 4 || (std::strcmp(argv[1], "--system") && std::strcmp(argv[1], "--factory"))) {
        std::fprintf(stderr, "usage: wic_test --system|--factory DLL FIXTURES\n");
        return 2;
    }
    bool system = std::strcmp(argv[1], "--system") == 0;
    std::string dll = argv[2], fixtures = argv[3];
    char temp[MAX_PATH];
    GetTempPathA(sizeof temp, temp);
    // The process id keeps the work files of runs going on at the same time apart.
    std::string work = std::string(temp) + "q32pcx-wic-" + std::to_string(GetCurrentProcessId());
    CreateDirectoryA(work.c_str(), nullptr);
    // COM must be initialized on this thread before either way of getting a factory.
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);

    SystemOpener systemOpener;
    FactoryOpener factoryOpener;
    Opener *opener = nullptr;
    if (system) {
        int registered = RegisterServer(dll, false);
        Check(registered == 0, "regsvr32 " + dll + " exited with " + std::to_string(registered));
        Check(SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                         IID_IWICImagingFactory, (void **)&systemOpener.factory)),
              "no imaging factory");
        opener = &systemOpener;
    } else {
        HMODULE library = LoadLibraryA(dll.c_str());
        auto getClass = library ? (decltype(&DllGetClassObject))(void *)GetProcAddress(library, "DllGetClassObject")
                                : nullptr;
        Check(getClass && SUCCEEDED(getClass(CLSID_Q32PcxWicDecoder, IID_IClassFactory,
                                             (void **)&factoryOpener.classes)),
              "the DLL's class factory");
        opener = &factoryOpener;
    }
    // After a failed setup the opener's factory pointer may still be null, so nothing is opened
    // through it.
    if (failures == 0) {
        std::ifstream manifest(fixtures + "\\manifest.txt");
        std::string line;
        int checked = 0;
        while (std::getline(manifest, line)) {
            std::istringstream fields(line);
            std::string file, outcome, reference;
            // Manifest fields are separated by tabs: file, outcome, reference. Only lines whose
            // outcome is "ok" have pixels to compare; comments, blank lines and other outcomes are
            // passed over.
            std::getline(fields, file, '\t');
            std::getline(fields, outcome, '\t');
            std::getline(fields, reference, '\t');
            if (line.empty() || line[0] == '#' || outcome != "ok")
                continue;
            CheckFixture(*opener, fixtures + "\\" + file, fixtures + "\\" + reference);
            ++checked;
        }
        // Without this, a missing or empty manifest would check nothing and still pass.
        Check(checked > 0, "no fixture in " + fixtures + "\\manifest.txt");
        CheckDcx(*opener, fixtures, work);
        CheckRefused(*opener, fixtures, work, !system);
    }
    // Stands outside the block above so that the DLL is unregistered after failures too, and comes
    // before the summary so that its own failure counts.
    if (system)
        Check(RegisterServer(dll, true) == 0, "regsvr32 /u " + dll);
    std::printf("%s: %s\n", argv[1], failures ? "FAILED" : "passed");
    return failures ? 1 : 0;
}
