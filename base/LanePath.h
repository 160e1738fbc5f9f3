#pragma once
// Which compilation of the vector code the process runs: the plain one, built for the
// processor every build targets (SSE2 on x86-64, NEON on aarch64), the AVX2 one or the
// AVX-512 one. All give the same results bit for bit; the choice is only about speed.
namespace quorvix {

enum class LanePath { Plain, Avx2, Avx512 };

// True when this build holds the AVX2 compilation, or the AVX-512 one (x86-64 with the
// vector path on: both or neither).
bool avx2PathBuilt();
bool avx512PathBuilt();

// Whether `path` is built and this processor can run it.
bool lanePathRuns(LanePath path);

// The path for a value of QUORVIX_PLAIN_PATH (null when unset): when the value is unset,
// empty or "0", the widest path that is built and that the processor runs (AVX-512, then
// AVX2); any other value forces the plain path, so that tests can run it on any machine.
LanePath lanePathFor(const char* plainPathValue);

// The path of this process: lanePathFor(QUORVIX_PLAIN_PATH), decided at the first call.
LanePath chosenLanePath();

}  // namespace quorvix
