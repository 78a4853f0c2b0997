// An area-average scaler of RGB rows that streams: rows go in one at a time, top first,
// and each output row comes out as soon as the input rows it covers are in. It holds
// one output row of sums, whatever the image's height.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

class AreaScaler {
public:
    // An image of inWidth x inHeight to outWidth x outHeight (each at least 1); every
    // output pixel is the average of the input area it covers, each input pixel weighted
    // by how much of it lies inside, in the files' own (sRGB) values.
    AreaScaler(int inWidth, int inHeight, int outWidth, int outHeight,
               std::function<void(int y, const uint8_t *rgb)> onRow);
    // One input row of inWidth RGB pixels.
    void AddRow(const uint8_t *rgb);

private:
    void Emit();

    // An input column's share of an output column, in input pixels.
    struct Share {
        int from, to;
        double weight;
    };
    int inHeight_, outHeight_;
    double rowScale_, area_;
    std::function<void(int, const uint8_t *)> onRow_;
    std::vector<Share> shares_;
    std::vector<double> sums_;
    std::vector<uint8_t> out_;
    int inRow_ = 0, outRow_ = 0;
};
