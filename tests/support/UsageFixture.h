#pragma once
// The usage text as the program must print it, kept once in tests/app/usage.txt: one write a
// line, each ending in its line break.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace quorvix::test {

inline std::string usageFixture() {
    const std::string path = QUORVIX_SOURCE_DIR "/tests/app/usage.txt";
    std::ifstream in(path, std::ios::binary);
    if (!in) ADD_FAILURE() << "cannot read " << path;
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The fixture cut into its writes, each up to and with its line break.
inline std::vector<std::string> usageFixtureWrites() {
    const std::string text = usageFixture();
    std::vector<std::string> writes;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find('\n', at);
        const std::size_t next = end == std::string::npos ? text.size() : end + 1;
        writes.push_back(text.substr(at, next - at));
        at = next;
    }
    return writes;
}

}  // namespace quorvix::test
