/*
 * Formatted text is built in memory first and handed to write() whole, so one call is one locked,
 * flushed piece.
 */
#include "base/Console.h"

#include <cstdarg>
#include <vector>

namespace quorvix {

void Console::write(std::string_view text) {
    if (out_ == nullptr) return;
    std::lock_guard guard(lock_);
    std::fwrite(text.data(), 1, text.size(), out_);
    std::fflush(out_);
}

void Console::print(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    std::va_list copy;
    va_copy(copy, args);
    // Only counts, using up the copy; args stays fresh for the real pass. A failed format ends as
    // an empty write.
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::vector<char> text(static_cast<std::size_t>(length > 0 ? length : 0) + 1);
    std::vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    write(std::string_view(text.data(), static_cast<std::size_t>(length > 0 ? length : 0)));
}

}  // namespace quorvix
