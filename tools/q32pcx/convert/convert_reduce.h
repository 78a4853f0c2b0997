// The explicit colour reductions of `convert` (--colors, --palette, --dither, --grey,
// --threshold, --depth 8): their options, the checks of how they
// combine, and the stage that turns each input row into the reduced image's row before
// the usual conversion to the output's form. Nothing is reduced unless one of these
// options asks for it.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tools/q32pcx/convert/convert_rows.h"
#include "tools/q32pcx/convert/palette_remap.h"

struct ReduceOptions {
    int colors = 0;           // --colors N (2–256); 0: not asked
    std::string paletteFile;  // --palette FILE
    bool grey = false;        // --grey
    int threshold = -1;       // --threshold T (0–255); -1: not asked
    enum class Dither { Unset, None, Fs } dither = Dither::Unset;
    bool depth8 = false;  // --depth 8: 16-bit PNG and PNM input scaled to 8 bits
    bool shared = false;  // --shared: one palette of --colors for every image of the run
    std::string savePalette;  // --save-palette FILE

    // --colors or --palette: the image is mapped to a palette.
    bool ToPalette() const { return colors > 0 || !paletteFile.empty(); }
    // --threshold, or --dither fs on its own: the image becomes black and white.
    bool ToBilevel() const { return threshold >= 0 || (dither == Dither::Fs && !ToPalette()); }
    bool Reduces() const { return ToPalette() || ToBilevel() || grey; }
};

// The stage of the reduction: *reduced is the image as the reduction leaves it (indexed
// with palette, grey or black and white), and the transform maps each source row to a
// row of it. palette is the one chosen or loaded for ToPalette(), else unused.
std::unique_ptr<RowTransform> PlanReduction(const ReduceOptions &options, const ImageInfo &source,
                                            const Palette &palette, ImageInfo *reduced);

// Two transforms, one after the other.
std::unique_ptr<RowTransform> ChainTransforms(std::unique_ptr<RowTransform> first,
                                              std::unique_ptr<RowTransform> second,
                                              size_t middleRowBytes);

// What a refusal to reduce adds: the option that would do what the user asked, for the
// target refused ("; to reduce the colours, use --colors 256").
std::string ReductionHint(Target target);
