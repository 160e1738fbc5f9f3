#pragma once
// For test programs that link the allocation counter: it replaces the global operator new
// and counts every C++ allocation of the process.
namespace quorvix::test {

long allocationCount();

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitized = true;  // the sanitizers keep operator new and shadow memory of their own
#else
inline constexpr bool kSanitized = false;
#endif

}  // namespace quorvix::test
