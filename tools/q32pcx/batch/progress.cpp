// The progress bars of `convert` on stderr.
#include "tools/q32pcx/batch/progress.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tools/q32pcx/batch/terminal.h"

namespace {

constexpr int barCells = 30;
constexpr int narrowestBar = 10;

// What takes the bar off the line: erase to the end of the line, or on a terminal
// that knows no escapes (TERM=dumb) spaces over it. Kept in a plain buffer for the
// signal handler.
char clearLine[512] = "\r\033[K";
volatile std::sig_atomic_t clearLength = 4;

// Whether a bar is on the screen, read by the signal handler.
volatile std::sig_atomic_t barOnScreen = 0;

// The batch position a file's bar starts with ("3/15"), empty outside a batch.
std::string batchPosition;

void PrepareClear(int columns)
{
    if (!DumbTerminal())
        return;
    size_t spaces = (size_t)(columns > 1 ? columns - 1 : 0);
    if (spaces > sizeof clearLine - 3)
        spaces = sizeof clearLine - 3;
    clearLine[0] = '\r';
    std::memset(clearLine + 1, ' ', spaces);
    clearLine[spaces + 1] = '\r';
    clearLength = (std::sig_atomic_t)(spaces + 2);
}

void Draw(const std::string &prefix, const std::string &name, int percent)
{
    int columns = TerminalColumns(2);
    PrepareClear(columns);
    std::string line = ProgressLine(prefix, name, percent, columns);
    // Marked first: a signal that comes as soon as the bar is out still clears it (a
    // clear of a line not drawn yet is harmless, the process ends right after).
    barOnScreen = 1;
    // Over what was there: a shorter line must not leave the end of a longer one.
    std::fwrite(clearLine, 1, (size_t)clearLength, stderr);
    std::fputs(line.c_str(), stderr);
    std::fflush(stderr);
}

void Erase()
{
    std::fwrite(clearLine, 1, (size_t)clearLength, stderr);
    std::fflush(stderr);
    barOnScreen = 0;
}

// One character of a name as the terminal shows it, and its cells.
struct Glyph {
    std::string text;
    int cells;
};

int CellsOf(uint32_t code)
{
    if ((code >= 0x300 && code <= 0x36F) || (code >= 0x200B && code <= 0x200F) ||
        (code >= 0xFE20 && code <= 0xFE2F))
        return 0;  // combining marks, zero-width spaces
    if ((code >= 0x1100 && code <= 0x115F) || (code >= 0x2E80 && code <= 0xA4CF) ||
        (code >= 0xAC00 && code <= 0xD7A3) || (code >= 0xF900 && code <= 0xFAFF) ||
        (code >= 0xFE30 && code <= 0xFE4F) || (code >= 0xFF00 && code <= 0xFF60) ||
        (code >= 0xFFE0 && code <= 0xFFE6) || (code >= 0x1F300 && code <= 0x1F64F) ||
        (code >= 0x1F900 && code <= 0x1F9FF) || (code >= 0x20000 && code <= 0x3FFFD))
        return 2;
    return 1;
}

// The name's characters; what is not UTF-8, and control characters, become '?'.
std::vector<Glyph> Glyphs(const std::string &text)
{
    std::vector<Glyph> glyphs;
    for (size_t i = 0; i < text.size();) {
        unsigned char lead = (unsigned char)text[i];
        size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead <= 0xDF ? 2
                                      : lead >= 0xE0 && lead <= 0xEF   ? 3
                                      : lead >= 0xF0 && lead <= 0xF4   ? 4
                                                                       : 0;
        uint32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F
                                                                                     : lead & 0x07;
        bool valid = length > 0 && i + length <= text.size();
        for (size_t k = 1; valid && k < length; ++k) {
            unsigned char next = (unsigned char)text[i + k];
            valid = (next & 0xC0) == 0x80;
            code = code << 6 | (next & 0x3F);
        }
        // Overlong forms, surrogates and what lies past U+10FFFF are no characters.
        if (valid && ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) ||
                      (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF))
            valid = false;
        if (!valid || code < 0x20 || code == 0x7F || (code >= 0x80 && code < 0xA0)) {
            glyphs.push_back({"?", 1});
            i += valid ? length : 1;
            continue;
        }
        glyphs.push_back({text.substr(i, length), CellsOf(code)});
        i += length;
    }
    return glyphs;
}

int CellsOf(const std::vector<Glyph> &glyphs, size_t from, size_t to)
{
    int cells = 0;
    for (size_t i = from; i < to; ++i)
        cells += glyphs[i].cells;
    return cells;
}

// The name within room cells: whole when it fits, else its start and its end around "...".
std::string Shortened(const std::string &name, int room)
{
    std::vector<Glyph> glyphs = Glyphs(name);
    std::string whole;
    for (const Glyph &glyph : glyphs)
        whole += glyph.text;
    if (CellsOf(glyphs, 0, glyphs.size()) <= room)
        return whole;
    if (room < 5)
        return "";
    int keep = room - 3;
    // The end of a name (the file's own) says more than its start: keep more of it.
    int tailRoom = keep - keep / 3, headRoom = keep - tailRoom;
    size_t head = 0;
    int used = 0;
    while (head < glyphs.size() && used + glyphs[head].cells <= headRoom)
        used += glyphs[head++].cells;
    size_t tail = glyphs.size();
    used = 0;
    while (tail > head && used + glyphs[tail - 1].cells <= tailRoom)
        used += glyphs[--tail].cells;
    std::string text;
    for (size_t i = 0; i < head; ++i)
        text += glyphs[i].text;
    text += "...";
    for (size_t i = tail; i < glyphs.size(); ++i)
        text += glyphs[i].text;
    return text;
}

}  // namespace

size_t TerminalWidth(const std::string &text)
{
    std::vector<Glyph> glyphs = Glyphs(text);
    return (size_t)CellsOf(glyphs, 0, glyphs.size());
}

std::string ProgressLine(const std::string &prefix, const std::string &name, int percent,
                         int columns)
{
    if (percent < 0)
        percent = 0;
    if (percent > 100)
        percent = 100;
    int room = columns - 1;
    char tail[8];
    std::snprintf(tail, sizeof tail, " %3d%%", percent);
    std::string lead = prefix.empty() ? "" : prefix + " ";
    int fixed = (int)TerminalWidth(lead) + (int)std::strlen(tail);
    if (fixed > room) {
        // Not even the numbers fit: as much of them as does, ASCII only.
        std::string numbers = (lead + tail).substr(0, room > 0 ? (size_t)room : 0);
        return numbers;
    }
    // What is left holds the name and " [BAR]": the bar narrows first, down to
    // narrowestBar; then the name is shortened, the bar keeping a third of the room; and
    // when even that leaves the name too little, the bar goes.
    int left = room - fixed;
    int nameCells = (int)TerminalWidth(name);
    int bar;
    if (nameCells + 3 + barCells <= left)
        bar = barCells;
    else if (left - nameCells - 3 >= narrowestBar)
        bar = left - nameCells - 3;
    else if (left - 3 - narrowestBar >= 8)
        bar = std::clamp((left - 3) / 3, narrowestBar, barCells);
    else
        bar = 0;
    int nameRoom = left - (bar > 0 ? bar + 3 : 0);
    std::string shown = Shortened(name, nameRoom);
    std::string line = lead + shown;
    if (bar > 0) {
        int filled = percent * bar / 100;
        line += " [" + std::string((size_t)filled, '#') + std::string((size_t)(bar - filled), '.') + "]";
    }
    return line + tail;
}

// ---- a file's bar ----------------------------------------------------------------------------

Progress::Progress(bool enabled, const std::string &name, int rows)
    : enabled_(enabled), name_(name), rows_(rows), start_(Clock::now())
{
}

void Progress::Step()
{
    ++done_;
    if (!enabled_ || (done_ & 15) != 0)
        return;
    Clock::time_point now = Clock::now();
    if (now - start_ < std::chrono::milliseconds(400) ||
        now - drawn_ < std::chrono::milliseconds(100))
        return;
    drawn_ = now;
    shown_ = true;
    Draw(batchPosition, name_, (int)((long long)done_ * 100 / rows_));
}

void Progress::Clear()
{
    if (shown_)
        Erase();
    shown_ = false;
}

// ---- a batch's bar ---------------------------------------------------------------------------

BatchProgress::BatchProgress(bool enabled, size_t total)
    : enabled_(enabled && total > 1), total_(total), start_(Clock::now())
{
}

void BatchProgress::Starting(size_t index)
{
    if (total_ > 1)
        batchPosition = std::to_string(index + 1) + "/" + std::to_string(total_);
}

void BatchProgress::Done(const std::string &name)
{
    ++done_;
    last_ = name;
    Refresh();
}

void BatchProgress::Refresh()
{
    if (!enabled_)
        return;
    Clock::time_point now = Clock::now();
    if (now - start_ < std::chrono::milliseconds(400) ||
        (shown_ && now - drawn_ < std::chrono::milliseconds(100)))
        return;
    drawn_ = now;
    shown_ = true;
    Draw(std::to_string(done_) + "/" + std::to_string(total_), last_,
         (int)(done_ * 100 / total_));
}

void BatchProgress::Clear()
{
    if (shown_)
        Erase();
    shown_ = false;
    batchPosition.clear();
}

void ClearProgressFromSignal()
{
    if (barOnScreen && !WriteFromSignal(2, clearLine, (unsigned)clearLength))
        barOnScreen = 0;  // nothing more to do: the process ends
}
