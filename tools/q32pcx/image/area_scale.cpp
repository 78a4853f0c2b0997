#include "tools/q32pcx/image/area_scale.h"

#include <algorithm>
#include <cmath>

namespace {

// The overlap of [a0, a1) and [b0, b1).
double Overlap(double a0, double a1, double b0, double b1)
{
    return std::max(0.0, std::min(a1, b1) - std::max(a0, b0));
}

}  // namespace

AreaScaler::AreaScaler(int inWidth, int inHeight, int outWidth, int outHeight,
                       std::function<void(int y, const uint8_t *rgb)> onRow)
    : inHeight_(inHeight), outHeight_(outHeight), rowScale_((double)inHeight / outHeight),
      onRow_(std::move(onRow)), sums_((size_t)outWidth * 3), out_((size_t)outWidth * 3)
{
    // Output column j covers [j * scale, (j + 1) * scale) of the input's columns.
    double scale = (double)inWidth / outWidth;
    area_ = scale * rowScale_;
    for (int j = 0; j < outWidth; ++j) {
        double start = j * scale, end = j + 1 == outWidth ? inWidth : (j + 1) * scale;
        for (int x = std::max(0, (int)start); x < inWidth && x < end; ++x) {
            double weight = Overlap(x, x + 1, start, end);
            if (weight > 0)
                shares_.push_back({x, j, weight});
        }
    }
}

void AreaScaler::AddRow(const uint8_t *rgb)
{
    double top = inRow_, bottom = inRow_ + 1.0;
    ++inRow_;
    // The row's share of each output row it meets; an output row is done when the input
    // rows reach its end.
    while (outRow_ < outHeight_) {
        double end = outRow_ + 1 == outHeight_ ? inHeight_ : (outRow_ + 1) * rowScale_;
        double weight = Overlap(top, bottom, outRow_ * rowScale_, end);
        for (const Share &share : weight > 0 ? shares_ : std::vector<Share>{})
            for (int c = 0; c < 3; ++c)
                sums_[3 * (size_t)share.to + c] +=
                    rgb[3 * (size_t)share.from + c] * share.weight * weight;
        if (end > bottom + 1e-9)
            break;
        Emit();
    }
}

void AreaScaler::Emit()
{
    for (size_t i = 0; i < out_.size(); ++i)
        out_[i] = (uint8_t)std::lround(std::min(255.0, sums_[i] / area_));
    std::fill(sums_.begin(), sums_.end(), 0.0);
    onRow_(outRow_++, out_.data());
}
