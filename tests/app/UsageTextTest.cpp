/*
 * Runs the writers of the usage, help and version texts on a Console over an in-memory stream and
 * compares what arrives. WriteLog records each flush as one string, so a test can check how the
 * text is split into writes as well as its bytes. Each test closes the console's scope before it
 * reads the log. The help test takes the usage's writes as its start, then joins the rest and
 * searches it section by section.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "app/UsageText.h"
#include "sim/SimOptions.h"
#include "tests/support/UsageFixture.h"

namespace quorvix::test {
namespace {

// A stream that keeps each write the console makes (the console flushes after every write).
class WriteLog {
public:
    WriteLog() {
        cookie_io_functions_t functions{};
        functions.write = [](void* self, const char* data, std::size_t size) -> ssize_t {
            static_cast<WriteLog*>(self)->writes.emplace_back(data, size);
            // A count below size would make stdio treat the write as failed.
            return static_cast<ssize_t>(size);
        };
        file_ = fopencookie(this, "w", functions);
        // With 64 KiB of full buffering, a text that fits reaches the callback in one piece, at
        // the flush, not wherever a smaller buffer fills.
        setvbuf(file_, nullptr, _IOFBF, 1 << 16);
    }
    ~WriteLog() { std::fclose(file_); }
    std::FILE* file() { return file_; }
    std::vector<std::string> writes;

private:
    std::FILE* file_;
};

TEST(UsageText, IsItsEighteenWritesByteForByte) {
    const std::vector<std::string> usage = usageFixtureWrites();
    ASSERT_EQ(usage.size(), 18u);
    WriteLog log;
    {
        Console console(log.file());
        writeUsage(console);
    }
    EXPECT_EQ(log.writes, usage);
}

TEST(HelpText, IsTheUsageThenOneLinePerOptionThenTheSimulatorKeysThenTheExitStatus) {
    WriteLog log;
    {
        Console console(log.file());
        writeHelp(console);
    }
    const std::vector<std::string> usage = usageFixtureWrites();
    ASSERT_GT(log.writes.size(), usage.size());
    EXPECT_EQ(std::vector<std::string>(log.writes.begin(), log.writes.begin() + 18), usage);
    std::string rest = "\n";  // the usage ends with a line break
    for (std::size_t i = 18; i < log.writes.size(); ++i) rest += log.writes[i];
    for (const char* option : {"-h, --help ", "--version ", "-q, --quiet ", "--replay=FILE ", "--record=FILE ", "--unpaced ",
                               "--duration=SECONDS ", "--headless ", "--snapshot=FILE ", "--deterministic ",
                               "--aspect ", "--list-devices ", "--device=BUS:ADDRESS ", "--wait ", "--camera[=NAME] ",
                               "--loop ", "--snapshot-shape=SHAPE ", "--adaptive ", "-y, --overwrite "}) {
        // The line break and indent tie the name to the start of a line, and its trailing space
        // keeps a longer name from matching.
        EXPECT_NE(rest.find("\n  " + std::string(option)), std::string::npos) << option;
    }
    // The --sim line with its scenes and keys, then the window's keys, then the exit status.
    const std::size_t sim = rest.find(simHelpText());
    ASSERT_NE(sim, std::string::npos);
    EXPECT_NE(simHelpText().find("--sim"), std::string::npos);
    const std::string after = rest.substr(sim + simHelpText().size());
    ASSERT_TRUE(after.starts_with("\n- Keys in the window")) << after;
    for (const char* key : {"Ctrl-C ", "Esc, Q ", "Left, Right ", "A ", "F ", "S ", "I ", "1, 2 ", "3, 4 ", "5, 6 ", "Space "})
        EXPECT_NE(after.find("\n  " + std::string(key)), std::string::npos) << key;
    // Without that heading find gives npos and substr throws, which also fails the test.
    const std::string status = after.substr(after.find("\n- Exit status"));
    EXPECT_TRUE(status.starts_with("\n- Exit status\n  0 ")) << status;
    EXPECT_TRUE(status.ends_with("  When several apply, the first of 128+N, 1, 2, 0.\n")) << status;
}

TEST(VersionText, IsTheProgramNameAndTheProjectVersion) {
    WriteLog log;
    {
        Console console(log.file());
        writeVersion(console);
    }
    EXPECT_EQ(log.writes, std::vector<std::string>{"quorvix " QUORVIX_VERSION "\n"});
}

}  // namespace
}  // namespace quorvix::test
