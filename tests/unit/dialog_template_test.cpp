// Dialog template 104 as the module carries it: natively the platform layer's table, in the
// windows lane the compiled RT_DIALOG resource itself, read back from its bytes.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "resources/resources.h"
#include "unit/dialog_template_table.h"

namespace {

// The native loader does not set extendedStyle, hasMenu or hasClass, so the checks on them see
// these defaults there.
struct DialogTemplate {
    DWORD style = 0, extendedStyle = 0;
    bool hasMenu = false, hasClass = false;
    std::string caption, fontName;
    int pointSize = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    std::vector<ControlTemplate> controls;
};

#ifdef _WIN32
// ---- the compiled resource: DLGTEMPLATE and its items, read word by word --------------------
class TemplateReader {
public:
    TemplateReader(const BYTE *data, size_t size) : data_(data), size_(size) {}
    // Once set it stays set, and a read past the end gives 0, so a caller may read many fields and
    // test this once at the end.
    bool failed = false;

    WORD Word()
    {
        if (at_ + 2 > size_) {
            failed = true;
            return 0;
        }
        // Built from single bytes, low byte first, so the position needs no alignment.
        WORD value = (WORD)(data_[at_] | data_[at_ + 1] << 8);
        at_ += 2;
        return value;
    }
    DWORD Dword()
    {
        // The low half is read in a statement of its own because the operands of | have no fixed
        // order of evaluation, and each Word call moves the position.
        DWORD low = Word();
        return low | (DWORD)Word() << 16;
    }
    // The sign matters for ids: 0xFFFF becomes -1, the id that many controls of this dialog carry.
    short Short() { return (short)Word(); }
    // NUL-terminated UTF-16 text, given back as Windows-1252.
    std::string Text()
    {
        std::wstring wide;
        // A text without its NUL ends at the end of the data, where Word gives 0 and sets failed.
        for (WORD c = Word(); c != 0 && !failed; c = Word())
            wide += (wchar_t)c;
        char narrow[256] = "";
        WideCharToMultiByte(1252, 0, wide.c_str(), -1, narrow, sizeof narrow, nullptr, nullptr);
        return narrow;
    }
    // 0: none; 0xFFFF then an ordinal; otherwise a text.
    std::string NameOrOrdinal(WORD &ordinal)
    {
        // Cleared on each call, so that an empty result with ordinal 0 means the field is absent,
        // and no ordinal from an earlier field remains.
        ordinal = 0;
        WORD first = Word();
        if (first == 0)
            return "";
        if (first == 0xFFFF) {
            ordinal = Word();
            return "";
        }
        // The word just read is the first character of the text, so the position goes back for
        // Text to read it again.
        at_ -= 2;
        return Text();
    }
    // Rounds up to a multiple of four, counted from the start of the resource: 5 becomes 8, and 8
    // stays 8.
    void AlignDword() { at_ = (at_ + 3) & ~(size_t)3; }
    // The position is not checked here; the next Word notices if it lies past the end.
    void Skip(size_t bytes) { at_ += bytes; }

private:
    const BYTE *data_;
    size_t size_;
    size_t at_ = 0;
};

std::string ClassOfOrdinal(WORD ordinal)
{
    switch (ordinal) {
    case 0x80: return "BUTTON";
    case 0x81: return "EDIT";
    case 0x82: return "STATIC";
    // Another class shows up as its decimal number, 0x85 as "#133", and so fails the name
    // comparison with a readable value.
    default: return "#" + std::to_string(ordinal);
    }
}

std::string Upper(std::string text)
{
    for (char &c : text)
        c = (char)toupper((unsigned char)c);
    return text;
}

bool LoadTemplate(UINT id, DialogTemplate &out)
{
    HMODULE self = GetModuleHandleA(nullptr);
    HRSRC found = FindResourceA(self, MAKEINTRESOURCEA(id), MAKEINTRESOURCEA(5));  // RT_DIALOG
    HGLOBAL loaded = found ? LoadResource(self, found) : nullptr;
    const BYTE *bytes = loaded ? (const BYTE *)LockResource(loaded) : nullptr;
    if (!bytes)
        return false;
    TemplateReader reader(bytes, SizeofResource(self, found));
    out.style = reader.Dword();
    out.extendedStyle = reader.Dword();
    int count = reader.Word();
    out.x = reader.Short();
    out.y = reader.Short();
    out.cx = reader.Short();
    out.cy = reader.Short();
    WORD ordinal;
    // An ordinal comes back as an empty text, so both results are tested; || makes sure that the
    // call has set ordinal before it is compared.
    out.hasMenu = !reader.NameOrOrdinal(ordinal).empty() || ordinal != 0;
    out.hasClass = !reader.NameOrOrdinal(ordinal).empty() || ordinal != 0;
    out.caption = reader.Text();
    // Size and font name are present only with this style bit; reading them without it would
    // consume the first control's bytes.
    if (out.style & DS_SETFONT) {
        out.pointSize = reader.Word();
        out.fontName = reader.Text();
    }
    for (int i = 0; i < count && !reader.failed; ++i) {
        // Each item starts on a DWORD boundary, while the texts before it can end on any word.
        reader.AlignDword();
        ControlTemplate control{};
        control.style = reader.Dword();
        DWORD extended = reader.Dword();
        control.x = reader.Short();
        control.y = reader.Short();
        control.cx = reader.Short();
        control.cy = reader.Short();
        control.id = reader.Short();
        std::string name = reader.NameOrOrdinal(ordinal);
        // An empty name means that the class was given by ordinal. Spelled names are put in upper
        // case because the test compares them exactly.
        control.className = name.empty() ? ClassOfOrdinal(ordinal) : Upper(name);
        control.text = reader.NameOrOrdinal(ordinal);
        reader.Skip(reader.Word());  // creation data
        // ControlTemplate has no field for an extended style, so one that is set is added to the
        // text, where the comparison then fails.
        if (extended != 0)
            control.text += " (extended style)";
        out.controls.push_back(control);
    }
    return !reader.failed;
}
#else
// ---- the platform layer's table, as the module registered it --------------------------------
bool LoadTemplate(UINT id, DialogTemplate &out)
{
    for (int d = 0; d < q32Resources.dialogCount; ++d) {
        const PlatformDialogResource &dialog = q32Resources.dialogs[d];
        if (dialog.id != id)
            continue;
        out.style = dialog.style;
        out.caption = dialog.caption;
        out.fontName = dialog.fontName;
        out.pointSize = dialog.pointSize;
        out.x = dialog.x;
        out.y = dialog.y;
        out.cx = dialog.cx;
        out.cy = dialog.cy;
        for (int i = 0; i < dialog.controlCount; ++i) {
            const PlatformControlResource &c = dialog.controls[i];
            // The values fill ControlTemplate by position, so their order must follow its members.
            out.controls.push_back({c.id, c.className, c.text, c.style, c.x, c.y, c.cx, c.cy});
        }
        return true;
    }
    return false;
}
#endif

TEST(DialogTemplate, PropertiesDialogIsRebuiltExactly)
{
    // The checks below use element 0 only, so the include must expand to exactly one dialog.
    ASSERT_EQ(std::size(dialog104::expectedFrame), 1u);
    const DialogFrame &frame = dialog104::expectedFrame[0];
    DialogTemplate dialog;
    ASSERT_TRUE(LoadTemplate((UINT)frame.id, dialog));
    EXPECT_EQ(dialog.style, frame.style);
    EXPECT_EQ(dialog.extendedStyle, 0u);
    EXPECT_FALSE(dialog.hasMenu);
    EXPECT_FALSE(dialog.hasClass);
    EXPECT_EQ(dialog.caption, frame.caption);
    EXPECT_EQ(dialog.fontName, frame.fontName);
    EXPECT_EQ(dialog.pointSize, frame.pointSize);
    EXPECT_EQ(dialog.x, frame.x);
    EXPECT_EQ(dialog.y, frame.y);
    EXPECT_EQ(dialog.cx, frame.cx);
    EXPECT_EQ(dialog.cy, frame.cy);

    const size_t expectedCount = dialog104::controlCount;
    // Fatal, because the loop indexes both lists up to the expected count.
    ASSERT_EQ(dialog.controls.size(), expectedCount);
    for (size_t i = 0; i < expectedCount; ++i) {
        const ControlTemplate &want = dialog104::expectedControls[i];
        const ControlTemplate &got = dialog.controls[i];
        SCOPED_TRACE("control " + std::to_string(i + 1) + " \"" + want.text + "\"");
        EXPECT_EQ(got.id, want.id);
        EXPECT_EQ(got.className, want.className);
        EXPECT_EQ(got.text, want.text);
        // On a mismatch the XOR prints only the bits that differ: 0x50010000 against 0x50000000
        // gives 10000.
        EXPECT_EQ(got.style, want.style) << std::hex << (got.style ^ want.style);
        EXPECT_EQ(got.x, want.x);
        EXPECT_EQ(got.y, want.y);
        EXPECT_EQ(got.cx, want.cx);
        EXPECT_EQ(got.cy, want.cy);
    }
}

// What the template must keep, whoever edits dialog104.inc: the frame, the 27 controls and
// the ids in their order, and the quirks it has always had (a value one unit below its label, a
// read-only name field without border or tab stop, three default push buttons).
TEST(DialogTemplate, KeepsItsFrameAndQuirks)
{
    const DialogFrame &frame = dialog104::expectedFrame[0];
    EXPECT_EQ(frame.id, 104);
    EXPECT_EQ(frame.style, (DWORD)(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT));
    EXPECT_EQ(frame.caption, "Propri\xe9t\xe9s");
    EXPECT_EQ(frame.fontName, "Helv");
    EXPECT_EQ(frame.pointSize, 8);
    EXPECT_EQ((std::vector<int>{frame.x, frame.y, frame.cx, frame.cy}),
              (std::vector<int>{25, 23, 206, 183}));

    std::string ids;
    for (const ControlTemplate &control : dialog104::expectedControls)
        ids += (ids.empty() ? "" : " ") + std::to_string(control.id);
    EXPECT_EQ(ids, "-1 -1 121 -1 122 -1 123 -1 124 -1 125 -1 -1 126 -1 127 -1 128 -1 129 -1 130 "
                   "-1 131 201 202 1");

    // Positions count from 0 in the id list above: 8 is id 124, 7 the label before it, and 13 the
    // field with id 126.
    const ControlTemplate &resolution = dialog104::expectedControls[8];
    EXPECT_EQ(resolution.id, 124);
    EXPECT_EQ(resolution.y, dialog104::expectedControls[7].y + 1);
    const ControlTemplate &name = dialog104::expectedControls[13];
    EXPECT_EQ(name.className, "EDIT");
    EXPECT_EQ(name.style & (WS_BORDER | WS_TABSTOP), 0u);
    EXPECT_NE(name.style & ES_READONLY, 0u);
    // The last three controls, ids 201, 202 and 1. The low four bits hold the button type as a
    // number, not as flags, so they are compared whole.
    for (int i = 24; i < 27; ++i)
        EXPECT_EQ(dialog104::expectedControls[i].style & 0x0F, (DWORD)BS_DEFPUSHBUTTON) << i;
}

}  // namespace
