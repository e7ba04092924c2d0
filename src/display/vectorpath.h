#pragma once

// Which of the processor's vector instructions the pixel copy uses: the
// fastest it has, chosen at run time, or one a test or the benchmark names
// to hold against the others.

// The processor's instructions a copy can use, slowest first: plain C++;
// SSE2, the x86-64 baseline (streaming stores, but no byte shuffle: the
// widening is plain C++'s there); SSSE3 (the byte shuffle, a block a step);
// AVX2 (the shuffle two blocks a step).
enum class VectorPath { scalar, sse2, ssse3, avx2 };

// Whether this processor (and its system) runs the path; scalar always.
bool processorHas(VectorPath path);
// The fastest path this processor has.
VectorPath fastestVectorPath();
// The path's name ("scalar", "SSE2", "SSSE3", "AVX2"), for tables and tests.
const char* nameOf(VectorPath path);
