// What the processor can run, for the fast forms of the decoder, the encoder and the two
// 24-bit (de)interleaves, each of which keeps a scalar form as its reference. The windows
// lane is 32-bit x86, where neither SSE2 nor SSSE3 can be assumed: cpuid tells.
#pragma once

#if defined(__i386__) || defined(__x86_64__)
#define Q32_X86 1
#endif

bool CpuHasSse2();
bool CpuHasSsse3();
