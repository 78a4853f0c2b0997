// InitPropertiesDialog: fills every control of the "Propriétés" dialog from a FileData
// block and arranges the "&Préc." / "&Suiv." buttons.
#include "dialog/dialog.h"
#include "module/filedata.h"
#include "module/globals.h"
#include "resources/ids.h"

namespace {

// The data-type label by the file's own pcxType. HiColor16 is no file's type, but its
// string exists and says the right thing, so it is shown; any other code shows nothing.
struct TypeLabel {
    SHORT pcxType;
    UINT stringId;
};
const TypeLabel typeLabels[] = {
    {TrueColor24, strTrueColor24}, {Indexed256, strIndexed256}, {Indexed16, strIndexed16},
    {HiColor16, strHiColor16},     {Gray256, strGray256},       {BlackWhite, strBlackWhite},
    {Rgb8, strRgb8},
};

// The path as shown: 259 characters of the field (260 when the host left no NUL), the four
// that CompactPath may add, the NUL.
constexpr int nameTextSize = (int)sizeof(FileData::fileName) + 4 + 1;

// A string of the module; empty when it cannot be loaded.
void LoadText(UINT id, LPSTR out, int size)
{
    out[0] = '\0';
    if (LoadStringA(moduleInstance, id, out, size) <= 0)
        out[0] = '\0';
}

void SetStringText(HWND dialog, int control, UINT id)
{
    char text[128];
    LoadText(id, text, sizeof text);
    SetDlgItemTextA(dialog, control, text);
}

void SetPixelsText(HWND dialog, int control, INT pixels)
{
    char format[64];
    char text[96];
    LoadText(strPixels, format, sizeof format);
    wsprintfA(text, format, pixels);
    SetDlgItemTextA(dialog, control, text);
}

void SetFileNameText(HWND dialog, const FileData *data)
{
    char name[nameTextSize];
    // At most the field's 260 bytes, even when the host's text has no terminator.
    lstrcpynA(name, data->fileName, (int)sizeof data->fileName + 1);
    CharLowerA(name);
    CompactPath(name, 30, sizeof name);
    SetDlgItemTextA(dialog, IDC_FILENAME, name);
}

void SetTypeText(HWND dialog, SHORT pcxType)
{
    for (const TypeLabel &label : typeLabels) {
        if (label.pcxType == pcxType) {
            SetStringText(dialog, IDC_DATATYPE, label.stringId);
            return;
        }
    }
    SetDlgItemTextA(dialog, IDC_DATATYPE, "");
}

// a x b into product; false when the product does not fit 64 bits (the magnitudes are
// compared by one division before anything is multiplied).
bool CheckedProduct(int64_t a, int64_t b, int64_t *product)
{
    const bool negative = (a < 0) != (b < 0);
    const uint64_t magnitudeA = a < 0 ? 0 - (uint64_t)a : (uint64_t)a;
    const uint64_t magnitudeB = b < 0 ? 0 - (uint64_t)b : (uint64_t)b;
    const uint64_t limit = negative ? (uint64_t)INT64_MAX + 1 : (uint64_t)INT64_MAX;
    if (magnitudeB != 0 && magnitudeA > limit / magnitudeB)
        return false;
    const uint64_t magnitude = magnitudeA * magnitudeB;
    *product = (int64_t)(negative ? 0 - magnitude : magnitude);  // modular, as C++20 defines it
    return true;
}

// Whole bytes per pixel times width times height, in 64 bits so that large images do not
// wrap; a product that not even 64 bits hold shows as the largest value of its sign.
int64_t ImageBytes(const FileData *data)
{
    int64_t bytesPerPixel = ((int64_t)data->bitsPerPixel + 7) / 8;
    int64_t lineBytes = 0;
    int64_t imageBytes = 0;
    if (!CheckedProduct(bytesPerPixel, (int64_t)data->width, &lineBytes) ||
        !CheckedProduct(lineBytes, (int64_t)data->height, &imageBytes)) {
        bool negative = ((bytesPerPixel < 0) != (data->width < 0)) != (data->height < 0);
        return negative ? INT64_MIN : INT64_MAX;
    }
    return imageBytes;
}

void SetSizeText(HWND dialog, int control, int64_t bytes)
{
    char text[96];
    FormatByteSize(bytes, text, sizeof text);
    SetDlgItemTextA(dialog, control, text);
}

void SetResolutionText(HWND dialog, INT resolution)
{
    char text[96];
    FormatResolution(resolution, text, sizeof text);
    SetDlgItemTextA(dialog, IDC_RESOLUTION, text);
}

void FillControls(HWND dialog, const FileData *data)
{
    SetFileNameText(dialog, data);
    SetStringText(dialog, IDC_FORMAT, strLongName);
    SetTypeText(dialog, data->layout.pcxType);
    SetPixelsText(dialog, IDC_WIDTH, data->width);
    SetPixelsText(dialog, IDC_HEIGHT, data->height);
    SetResolutionText(dialog, data->xResolution);
    SetSizeText(dialog, IDC_IMAGESIZE, ImageBytes(data));
    SetSizeText(dialog, IDC_FILESIZE, (int64_t)data->fileSize);  // unsigned in the block
    SetStringText(dialog, IDC_COMPRESSION, strCompression);
    SetStringText(dialog, IDC_PREVIEW, strPreviewNone);
    SetStringText(dialog, IDC_READABLE, data->readable ? strYes : strNo);
}

// Neither neighbour: one OK button where "&Suiv." stood. Otherwise both stay, each
// enabled by its flag.
void ArrangeButtons(HWND dialog, BOOL enablePrevious, BOOL enableNext)
{
    HWND previous = GetDlgItem(dialog, IDC_PREVIOUS);
    HWND next = GetDlgItem(dialog, IDC_NEXT);
    if (enablePrevious || enableNext) {
        EnableWindow(previous, enablePrevious != 0);
        EnableWindow(next, enableNext != 0);
        return;
    }
    RECT place;
    GetWindowRect(next, &place);
    POINT topLeft = {place.left, place.top};
    POINT bottomRight = {place.right, place.bottom};
    ScreenToClient(dialog, &topLeft);
    ScreenToClient(dialog, &bottomRight);
    ShowWindow(previous, SW_HIDE);
    ShowWindow(next, SW_HIDE);
    MoveWindow(GetDlgItem(dialog, IDOK), topLeft.x, topLeft.y, bottomRight.x - topLeft.x,
               bottomRight.y - topLeft.y, TRUE);
}

}  // namespace

void InitPropertiesDialog(HWND dialog, HGLOBAL fileData, BOOL enablePrevious, BOOL enableNext)
{
    // Without a block to read the texts stay empty; the buttons still follow the flags.
    const FileData *data = (const FileData *)GlobalLock(fileData);
    if (data)
        FillControls(dialog, data);
    ArrangeButtons(dialog, enablePrevious, enableNext);
    if (data)
        GlobalUnlock(fileData);
}
