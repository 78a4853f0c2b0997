// The three ways `view` draws.
#include "tools/q32pcx/cli/view_draw.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// The levels of the 256-colour cube's steps.
constexpr int cubeLevels[6] = {0, 95, 135, 175, 215, 255};

// Returns the step's index, 0 to 5, not its level. The strict comparison keeps the lower step on a
// tie: 115 is 20 away from both 95 and 135 and gives 1.
int NearestLevel(int value)
{
    int best = 0;
    for (int i = 1; i < 6; ++i)
        if (std::abs(cubeLevels[i] - value) < std::abs(cubeLevels[best] - value))
            best = i;
    return best;
}

// Left squared, since the results are only compared with each other.
int Distance2(const uint8_t *a, int r, int g, int b)
{
    return (a[0] - r) * (a[0] - r) + (a[1] - g) * (a[1] - g) + (a[2] - b) * (a[2] - b);
}

// Rows are drawn in pairs: an even one waits in top_ until the next arrives, and both become one
// line of cells.
class BlockDrawer : public ImageDrawer {
public:
    BlockDrawer(int width, int height, bool truecolor, std::FILE *out)
        : width_(width), height_(height), truecolor_(truecolor), out_(out),
          top_((size_t)width * 3) {}

    void AddRow(const uint8_t *rgb) override
    {
        if (row_++ % 2 == 0) {
            std::memcpy(top_.data(), rgb, top_.size());
            // row_ is already past this row here, so with a height of 5 the fifth row makes it 5
            // and is drawn at once, as no partner will come.
            if (row_ == height_)
                Line(top_.data(), nullptr);
            return;
        }
        Line(top_.data(), rgb);
    }

    void Finish() override { std::fflush(out_); }

private:
    void Colour(const char *layer, const uint8_t *rgb, std::string *line)
    {
        // The longest sequence, with three channels of three digits, takes 19 characters and the
        // terminator.
        char text[32];
        if (truecolor_)
            std::snprintf(text, sizeof text, "\x1b[%s8;2;%d;%d;%dm", layer, rgb[0], rgb[1], rgb[2]);
        else
            std::snprintf(text, sizeof text, "\x1b[%s8;5;%dm", layer, NearestColour256(rgb));
        *line += text;
    }

    // One line of cells: the upper half block in the top pixel's colour over the bottom
    // pixel's; the last line of an odd height over the terminal's own background.
    void Line(const uint8_t *top, const uint8_t *bottom)
    {
        std::string line;
        for (int x = 0; x < width_; ++x) {
            Colour("3", top + 3 * x, &line);
            if (bottom)
                Colour("4", bottom + 3 * x, &line);
            else
                line += "\x1b[49m";
            line += "\xe2\x96\x80";  // U+2580 upper half block
        }
        // The reset comes before the newline so that the last cell's colours do not run on into
        // what follows.
        line += "\x1b[0m\n";
        std::fputs(line.c_str(), out_);
    }

    int width_, height_;
    bool truecolor_;
    std::FILE *out_;
    std::vector<uint8_t> top_;
    int row_ = 0;
};

// Three bytes become four digits, with '=' in place of the missing ones: 4 bytes give 8
// characters, the last two of them '='.
std::string Base64(const uint8_t *data, size_t size)
{
    static const char digits[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    out.reserve((size + 2) / 3 * 4);
    for (size_t i = 0; i < size; i += 3) {
        uint32_t v = (uint32_t)data[i] << 16;
        if (i + 1 < size)
            v |= (uint32_t)data[i + 1] << 8;
        if (i + 2 < size)
            v |= data[i + 2];
        out += digits[v >> 18 & 63];
        out += digits[v >> 12 & 63];
        out += i + 1 < size ? digits[v >> 6 & 63] : '=';
        out += i + 2 < size ? digits[v & 63] : '=';
    }
    return out;
}

// The kitty graphics protocol: the scaled image as raw RGB (f=24), in base64 chunks of
// 4096 bytes, placed over `columns` cells. The image is the terminal's size at most, so
// it is kept whole until the last row.
class KittyDrawer : public ImageDrawer {
public:
    KittyDrawer(int width, int height, int columns, std::FILE *out)
        : width_(width), height_(height), columns_(columns), out_(out) {}

    void AddRow(const uint8_t *rgb) override { pixels_.insert(pixels_.end(), rgb, rgb + 3 * width_); }

    void Finish() override
    {
        std::string data = Base64(pixels_.data(), pixels_.size());
        // 4096 is a multiple of four, so no group of base64 digits is split between chunks. The
        // test for 0 sends the header even when there is no data.
        for (size_t at = 0; at < data.size() || at == 0; at += 4096) {
            // Only the last chunk says m=0: 10000 characters go out as 4096, 4096 and 1808 with
            // m=1, 1 and 0, and exactly 4096 as a single chunk with m=0.
            bool more = at + 4096 < data.size();
            if (at == 0)
                std::fprintf(out_, "\x1b_Ga=T,f=24,s=%d,v=%d,c=%d,m=%d;", width_, height_, columns_,
                             more ? 1 : 0);
            else
                std::fprintf(out_, "\x1b_Gm=%d;", more ? 1 : 0);
            std::fwrite(data.data() + at, 1, std::min<size_t>(4096, data.size() - at), out_);
            std::fputs("\x1b\\", out_);
            if (data.empty())
                break;
        }
        std::fputs("\n", out_);
        std::fflush(out_);
    }

private:
    int width_, height_, columns_;
    std::FILE *out_;
    std::vector<uint8_t> pixels_;
};

// Sixel in the 216 colours of a 6 x 6 x 6 cube, six rows a band.
class SixelDrawer : public ImageDrawer {
public:
    SixelDrawer(int width, int height, std::FILE *out)
        : width_(width), height_(height), out_(out), band_((size_t)width * 6) {}

    void AddRow(const uint8_t *rgb) override
    {
        // The size and the palette must precede the first band. Sixel takes channels in percent,
        // so level 95 is written as 37.
        if (row_ == 0) {
            std::fprintf(out_, "\x1bPq\"1;1;%d;%d", width_, height_);
            for (int i = 0; i < 216; ++i)
                std::fprintf(out_, "#%d;2;%d;%d;%d", i, cubeLevels[i / 36] * 100 / 255,
                             cubeLevels[i / 6 % 6] * 100 / 255, cubeLevels[i % 6] * 100 / 255);
        }
        // The index counts in base six with red highest, matching the palette above: pure red is
        // 36 * 5 = 180. The largest, 215, fits the byte.
        for (int x = 0; x < width_; ++x)
            band_[(size_t)(row_ % 6) * width_ + x] =
                (uint8_t)(36 * NearestLevel(rgb[3 * x]) + 6 * NearestLevel(rgb[3 * x + 1]) +
                          NearestLevel(rgb[3 * x + 2]));
        ++row_;
        // A height of 8 gives a band of 6 rows and one of 2; the row count passed keeps Band from
        // reading the earlier band's leftovers.
        if (row_ % 6 == 0 || row_ == height_)
            Band(row_ % 6 == 0 ? 6 : row_ % 6);
    }

    void Finish() override
    {
        std::fputs("\x1b\\\n", out_);
        std::fflush(out_);
    }

private:
    // Each colour present is a pass of its own over the full width: "$" returns to the band's left
    // edge for the next colour, and "-" moves down to the next band.
    void Band(int rows)
    {
        std::string text;
        bool used[216] = {};
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < width_; ++x)
                used[band_[(size_t)y * width_ + x]] = true;
        for (int colour = 0; colour < 216; ++colour) {
            if (!used[colour])
                continue;
            text += '#';
            text += std::to_string(colour);
            // Zero matches no sixel, as those start at 63, so the first column always opens a new
            // run.
            char last = 0;
            int run = 0;
            auto flush = [&] {
                // A repeat costs at least three characters, so it only saves space from four equal
                // sixels on.
                if (run > 3) {
                    text += '!';
                    text += std::to_string(run);
                    text += last;
                } else
                    text.append((size_t)run, last);
            };
            for (int x = 0; x < width_; ++x) {
                // The top row is the lowest bit: a colour in rows 0 and 2 gives 5, sent as
                // character 68, 'D'.
                int bits = 0;
                for (int y = 0; y < rows; ++y)
                    if (band_[(size_t)y * width_ + x] == colour)
                        bits |= 1 << y;
                char sixel = (char)(63 + bits);
                if (sixel == last) {
                    ++run;
                    continue;
                }
                if (run)
                    flush();
                last = sixel, run = 1;
            }
            // The loop writes a run only when a different sixel follows, so the last one is still
            // pending.
            flush();
            text += "$";
        }
        text += "-";
        std::fputs(text.c_str(), out_);
    }

    int width_, height_;
    std::FILE *out_;
    std::vector<uint8_t> band_;
    int row_ = 0;
};

}  // namespace

int NearestColour256(const uint8_t *rgb)
{
    // Each channel can be rounded by itself, because the cube has the same levels on all three
    // axes.
    int r = NearestLevel(rgb[0]), g = NearestLevel(rgb[1]), b = NearestLevel(rgb[2]);
    int cube = 16 + 36 * r + 6 * g + b;
    int cubeDistance = Distance2(rgb, cubeLevels[r], cubeLevels[g], cubeLevels[b]);
    // The grey nearest a colour is the one nearest the mean of its channels.
    double mean = (rgb[0] + rgb[1] + rgb[2]) / 3.0;
    int step = (int)std::lround((mean - 8) / 10);
    // The grey ramp runs from 8 to 238 in 24 steps, so means near black or white are held to its
    // ends.
    step = step < 0 ? 0 : step > 23 ? 23 : step;
    int grey = 8 + 10 * step;
    // Grey wins only when strictly nearer. For 128, 128, 128 the cube offers 135 in each channel,
    // a distance of 147, while step 12 is exactly 128, so the result is 244.
    return Distance2(rgb, grey, grey, grey) < cubeDistance ? 232 + step : cube;
}

// Only the half blocks use truecolor and only kitty uses columns; any mode other than kitty and
// sixel gets half blocks.
std::unique_ptr<ImageDrawer> MakeDrawer(ViewMode mode, int width, int height, bool truecolor,
                                        int columns, std::FILE *out)
{
    switch (mode) {
    case ViewMode::Kitty: return std::make_unique<KittyDrawer>(width, height, columns, out);
    case ViewMode::Sixel: return std::make_unique<SixelDrawer>(width, height, out);
    default: return std::make_unique<BlockDrawer>(width, height, truecolor, out);
    }
}
