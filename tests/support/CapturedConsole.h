/*
 * Backs a Console with an unnamed temporary file so that a test can read everything written to it
 * so far. Writing and reading share one FILE and its position, so text() goes back to the start
 * and then returns to the end, where later output must continue.
 */
#pragma once
// A Console whose output the test can read back.
#include <cstdio>
#include <string>

#include "base/Console.h"

namespace quorvix::test {

class CapturedConsole {
public:
    CapturedConsole() : file_(std::tmpfile()), console_(file_) {}
    ~CapturedConsole() { std::fclose(file_); }
    CapturedConsole(const CapturedConsole&) = delete;
    CapturedConsole& operator=(const CapturedConsole&) = delete;

    Console& console() { return console_; }
    std::string text() const {
        std::string out;
        std::rewind(file_);
        char chunk[4096];
        std::size_t n = 0;
        while ((n = std::fread(chunk, 1, sizeof chunk, file_)) > 0) out.append(chunk, n);
        std::fseek(file_, 0, SEEK_END);
        return out;
    }

private:
    // Must stay declared before console_, which is constructed from it.
    std::FILE* file_;
    Console console_;
};

}  // namespace quorvix::test
