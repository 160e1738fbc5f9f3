#pragma once
// The AVX2 and AVX-512 compilations of the vector code: the instruction sets of each, and the
// one way code is compiled for them.
//
// Each feature string is the one definition of its set: the compiler's target in the region,
// and the processor test of base/LanePath, which takes the string apart, so that no code is
// built for a set the test does not check. The AVX-512 set includes fused multiply-add, which
// -ffp-contract=off keeps the compiler from forming: every product and sum stays the
// operation the source writes.
#define QUORVIX_AVX2_FEATURES "avx2"
#define QUORVIX_AVX512_FEATURES "avx2,avx512f,avx512dq,avx512vl,avx512bw"

// Everything declared between QUORVIX_TARGET_AVX2_BEGIN (or _AVX512_BEGIN) and
// QUORVIX_TARGET_END is compiled for that set: a single function, or a whole file's vector
// code, whose lanes' headers it includes inside the region (their templates then take the
// target) and every other header before it. A region opened by pragmas serves both; an
// attribute on a function would reach none of the templates and inline functions of those
// headers. GCC's pragmas set the target of the functions that follow; clang's put the
// target attribute on every function declared before the pop.
#define QUORVIX_TARGET_AVX2_BEGIN QUORVIX_TARGET_BEGIN(QUORVIX_AVX2_FEATURES)
#define QUORVIX_TARGET_AVX512_BEGIN QUORVIX_TARGET_BEGIN(QUORVIX_AVX512_FEATURES)

#define QUORVIX_PRAGMA(text) _Pragma(#text)
#if defined(__clang__)
#define QUORVIX_TARGET_BEGIN(features) \
    QUORVIX_PRAGMA(clang attribute push(__attribute__((target(features))), apply_to = function))
#define QUORVIX_TARGET_END QUORVIX_PRAGMA(clang attribute pop)
#else
#define QUORVIX_TARGET_BEGIN(features) QUORVIX_PRAGMA(GCC push_options) QUORVIX_PRAGMA(GCC target(features))
#define QUORVIX_TARGET_END QUORVIX_PRAGMA(GCC pop_options)
#endif
