// Each platform's half of colour quantization (quantize_posix.cpp, quantize_win32.cpp).
#pragma once

// Debian's libimagequant searches in OpenMP threads, which spin while they wait between
// its many short parallel steps: measured on a busy machine, a histogram of 76,800
// colours cost 7.8 s of processor time and 1.0 s of wall time with a thread a core,
// 0.23 s and 0.24 s with one. The search is over a bounded histogram, so one thread is
// the better choice, and the palette then depends on no count of cores. Natively asked
// through the OpenMP runtime the library brought; the windows lane builds it without
// OpenMP, so there is nothing to ask.
void OneQuantizerThread();
