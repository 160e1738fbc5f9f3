#pragma once
// Development only: tuning values from the environment. Removed before the work is done.
#include <cstdlib>
#include <string>
namespace quorvix {
inline double tune(const char* name, double fallback) {
    const char* v = std::getenv((std::string("AT_") + name).c_str());
    return v ? std::atof(v) : fallback;
}
}  // namespace quorvix
