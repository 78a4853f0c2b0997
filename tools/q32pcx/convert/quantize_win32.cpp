// One quantizer thread on Windows: the lane's libimagequant is built without OpenMP, so
// it searches in one thread already.
#include "tools/q32pcx/convert/quantize_platform.h"

void OneQuantizerThread() {}
