// Replays the recorded streams of modes 0 to 5 and compares the snapshot with the picture
// that independent decoders agree on, pixel for pixel.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/Pictures.h"
#include "tests/support/ProgramRun.h"

namespace quorvix::test {
namespace {

// Replays recorded streams through the whole program, one test per table entry. The entry's name
// picks both the input stream and the expected PNG in the vectors folder, and its positional
// arguments go to the program ahead of the options. The run is headless and unpaced and writes its
// snapshot to the scratch folder. Exit status, readable pictures and equal sizes are checked
// first, because the pixel comparison at the end relies on them.
struct Vector {
    const char* name;
    std::vector<std::string> positional;  // mode, then brightness, contrast, colour if adjusted
};

const Vector kVectors[] = {
    {"v-mode0", {"0"}},
    {"v-mode1", {"1", "10", "200", "120"}},
    {"v-mode2", {"2"}},
    {"v-mode3", {"3", "-20", "300", "80"}},
    {"v-mode4", {"4"}},
    {"v-mode5", {"5", "0", "230", "150"}},
    {"v-junk0", {"0"}},
    {"v-junk3", {"3", "5", "180", "130"}},
};

// Names the vector in test listings instead of dumping its bytes.
void PrintTo(const Vector& vector, std::ostream* out) { *out << vector.name; }

// The width in %06x is a minimum: 0x00ff10 prints as 00ff10, while a value with bits above the low
// 24 prints up to eight digits, which still fit.
std::string hex(std::uint32_t pixel) {
    char text[16];
    std::snprintf(text, sizeof text, "%06x", pixel);
    return text;
}

// The first few differing pixels, to point at the fault.
std::string firstDifferences(const Picture& got, const Picture& want) {
    std::ostringstream out;
    int shown = 0;
    // Both loops test the count, so the tenth difference ends the whole scan and not just its row.
    // The bounds come from want alone, so the caller must have checked that got has the same size.
    for (int y = 0; y < want.height && shown < 10; ++y) {
        for (int x = 0; x < want.width && shown < 10; ++x) {
            if (got.at(x, y) == want.at(x, y)) continue;
            out << "  (" << x << ", " << y << "): " << hex(got.at(x, y)) << " instead of " << hex(want.at(x, y)) << "\n";
            ++shown;
        }
    }
    return out.str();
}

class VectorReplay : public ::testing::TestWithParam<Vector> {};

TEST_P(VectorReplay, SnapshotEqualsTheExpectedPicture) {
    const Vector& vector = GetParam();
    const std::string dir = vectorsDir();
    const std::string stream = dir + "/" + vector.name + ".qvx";
    const std::string expectedPath = dir + "/" + vector.name + ".png";
    ASSERT_TRUE(std::filesystem::exists(stream)) << stream;
    const std::string snapshot = scratchDir() + "/" + vector.name + ".png";

    std::vector<std::string> args = vector.positional;
    args.insert(args.end(), {"--replay=" + stream, "--unpaced", "--headless", "--snapshot=" + snapshot});
    const ProgramResult run = runQuorvix(args, 120.0);
    ASSERT_EQ(run.exitStatus, 0) << run.out << run.err;
    // Not fatal, so the pictures are still compared when the message is absent.
    EXPECT_NE(run.out.find("End of stream."), std::string::npos) << run.out;

    const Picture got = loadPicture(snapshot);
    const Picture want = loadPicture(expectedPath);
    // The expected picture is checked first, so a missing reference is not mistaken for a run that
    // wrote no snapshot.
    ASSERT_GT(want.width, 0) << "cannot read " << expectedPath;
    ASSERT_GT(got.width, 0) << "no snapshot written: " << run.err;
    ASSERT_EQ(got.width, want.width);
    ASSERT_EQ(got.height, want.height);
    const long differences = countDifferences(got, want);
    // GoogleTest evaluates the streamed message only on failure, so a matching picture costs no
    // second scan.
    EXPECT_EQ(differences, 0) << differences << " pixels differ, the first:\n" << firstDifferences(got, want);
}

INSTANTIATE_TEST_SUITE_P(Modes0To5, VectorReplay, ::testing::ValuesIn(kVectors),
                         [](const ::testing::TestParamInfo<Vector>& info) {
                             std::string name = info.param.name;
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so v-mode0 is listed as v_mode0.
                             for (char& c : name) {
                                 if (c == '-') c = '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace quorvix::test
