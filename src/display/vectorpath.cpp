/*
 * Finds out at run time which vector paths the processor can run. fastestVectorPath asks
 * processorHas about each one, widest first, and falls back to plain C++.
 */
#include "display/vectorpath.h"

#include <initializer_list>

#if defined(__x86_64__) || defined(__i386__)
// The feature names below are x86 ones. On another processor the vector cases drop out,
// processorHas answers false for them, and scalar is chosen.
#define FULLSCR_X86 1
#endif

bool processorHas(VectorPath path)
{
    switch (path) {
    case VectorPath::scalar:
        return true;
#ifdef FULLSCR_X86
    case VectorPath::sse2:
        return __builtin_cpu_supports("sse2");
    case VectorPath::ssse3:
        return __builtin_cpu_supports("ssse3");
    case VectorPath::avx2:
        return __builtin_cpu_supports("avx2"); // also asks whether the system keeps the wide registers
#endif
    default:
        return false;
    }
}

VectorPath fastestVectorPath()
{
    for (VectorPath path : {VectorPath::avx2, VectorPath::ssse3, VectorPath::sse2})
        if (processorHas(path))
            return path;
    return VectorPath::scalar;
}

const char* nameOf(VectorPath path)
{
    switch (path) {
    case VectorPath::scalar:
        return "scalar";
    case VectorPath::sse2:
        return "SSE2";
    case VectorPath::ssse3:
        return "SSSE3";
    case VectorPath::avx2:
        return "AVX2";
    }
    return "?";
}
