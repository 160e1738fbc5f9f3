/*
 * Satisfies the backend interface without a window: present() reports success, so a caller sees no
 * failed draw.
 */
#include "display/HeadlessBackend.h"

namespace quorvix {

void HeadlessBackend::open(const Picture&, const std::string&, std::int32_t, std::int32_t) {}

bool HeadlessBackend::present(const Picture&) { return true; }

bool HeadlessBackend::pump() { return false; }

bool HeadlessBackend::queryKey(ArrowKey) { return false; }

}  // namespace quorvix
