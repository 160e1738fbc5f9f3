// Two options naming one file, asked again just before a file is put in place: a link made
// meanwhile to another option's name (one not made yet, too) stops the rename onto it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/SameFile.h"
#include "tests/support/ProgramRun.h"

namespace quorvix::test {
namespace {

TEST(SameFileNow, SeesALinkMadeDuringTheRunToAnotherOptionsName) {
    const std::string dir = scratchDir();
    RunOptions options;
    options.recordPath = dir + "/take.qvx";
    options.snapshotPath = dir + "/end.png";
    options.videoPath = dir + "/take.mkv";
    EXPECT_FALSE(sameFileRefusal(options));
    EXPECT_FALSE(sameFileNow(options, "--snapshot"));

    // The recording not made yet: a link to its name is that name.
    std::filesystem::create_symlink("take.qvx", dir + "/end.png");
    EXPECT_EQ(sameFileNow(options, "--snapshot"), "it is now the file of --record " + dir + "/take.qvx");
    EXPECT_EQ(sameFileNow(options, "--record"), "it is now the file of --snapshot " + dir + "/end.png");
    EXPECT_FALSE(sameFileNow(options, "--video"));

    // Made by now: the same by device and inode.
    std::ofstream(dir + "/take.qvx") << "recording";
    EXPECT_EQ(sameFileNow(options, "--snapshot"), "it is now the file of --record " + dir + "/take.qvx");
    std::filesystem::remove(dir + "/end.png");
    EXPECT_FALSE(sameFileNow(options, "--snapshot"));
}

}  // namespace
}  // namespace quorvix::test
