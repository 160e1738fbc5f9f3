#pragma once
// The console writer every subsystem prints through: whole writes, safe from several
// threads, flushed after each write so the order of lines is kept.
#include <cstdio>
#include <mutex>
#include <string_view>

namespace quorvix {

class Console {
public:
    // A console on nullptr takes every write and shows nothing (what a quiet run leaves out).
    explicit Console(std::FILE* out = stdout) : out_(out) {}
    void write(std::string_view text);
    // printf-style; the formats are the program's own fixed texts.
    void print(const char* format, ...) __attribute__((format(printf, 2, 3)));

private:
    std::FILE* out_;
    std::mutex lock_;
};

}  // namespace quorvix
