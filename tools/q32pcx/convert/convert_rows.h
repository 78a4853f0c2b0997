// What a conversion does to each row: the choice of the target's pixel form and
// palette (or the reason it is refused), and the row converter that applies it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "tools/q32pcx/failure/failure.h"
#include "tools/q32pcx/image/image_io.h"

// The form the output asks for. PngSame keeps the input's form; the Pcx* ones are the
// module's data types.
enum class Target {
    PngSame,
    Ppm,
    Pgm,
    Pbm,
    PcxTrueColor24,
    PcxHiColor16,
    PcxIndexed256,
    PcxGray256,
    PcxIndexed16,
    PcxBlackWhite,
};

// The module's DataType code of a Pcx* target; 0 for the others.
int TargetDataType(Target target);
// The data type that keeps every colour of the input: 1-bit → BlackWhite, grey →
// Gray256, a palette of 16 or fewer → Indexed16, a palette → Indexed256, RGB →
// TrueColor24.
Target AutomaticPcxTarget(const ImageInfo &source);
// --type names: truecolor24, hicolor16, indexed256, gray256, indexed16, blackwhite.
bool PcxTargetByName(const std::string &name, Target *target);
const char *TargetName(Target target);

// Fills *out with the size and resolution of source and the form and palette of the
// target. False, with *failure saying why, when the target would hold fewer colours
// than the input has.
bool PlanTarget(const ImageInfo &source, Target target, ImageInfo *out, FileFailure *failure);

// True when PlanTarget refused target only for the input's form, while the pixels
// themselves may fit it: an RGB image of few colours for an indexed type, RGB of grey
// pixels for grey, a grey image of 16 levels for indexed16, and so on. Counting the
// colours takes a pass over the image (ColourCensus).
bool TargetMayFitPixels(const ImageInfo &source, Target target);

// What happens to each row of a conversion.
class RowTransform {
public:
    virtual ~RowTransform() = default;
    // True when the rows need no change.
    virtual bool identity() const = 0;
    // in: RowBytes(source) bytes; out: RowBytes(target) bytes.
    virtual void Convert(const uint8_t *in, uint8_t *out) const = 0;
};

// Converts rows of the source's form into rows of the planned form, through a table
// of 256 target pixels for the 1-bit, grey and indexed sources.
class RowConverter : public RowTransform {
public:
    RowConverter(const ImageInfo &source, const ImageInfo &target);
    bool identity() const override { return identity_; }
    void Convert(const uint8_t *in, uint8_t *out) const override;

private:
    PixelForm from_, to_;
    int width_;
    bool identity_;
    // Made only for the conversions that use them (a batch of small files makes a
    // converter for each).
    uint8_t table_[256 * 3];  // index, grey or bit value → target pixel bytes
    uint32_t rgbx_[256];       // the table's RGB entries, a fourth byte each (to RGB)
    uint8_t bitRgb_[256][24];  // a byte of eight 1-bit pixels as RGB (1-bit to RGB)
};
