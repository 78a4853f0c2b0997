// The WIC bitmap decoder over the desktop core: a PCX file, or a DCX file whose pages are
// its frames, read whole from the stream WIC hands over and decoded through the module.
#pragma once

#include <wincodec.h>

// A new decoder with one reference, or nullptr when memory runs out.
IWICBitmapDecoder *NewQ32PcxDecoder();
