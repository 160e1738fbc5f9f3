// Key S's file: the name from the local time, the first free number, and the picture in it.
#include "display/PictureSave.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QImage>
#include <filesystem>
#include <fstream>

#include "display/PictureImage.h"

namespace quorvix {
namespace {

std::tm at(int year, int month, int day, int hour, int minute, int second) {
    // std::tm counts years from 1900 and months from 0, so 2024 and 12 are stored as 124 and 11.
    // The fields not set here stay zero.
    std::tm time{};
    time.tm_year = year - 1900;
    time.tm_mon = month - 1;
    time.tm_mday = day;
    time.tm_hour = hour;
    time.tm_min = minute;
    time.tm_sec = second;
    return time;
}

TEST(SavedPictureName, IsTheLocalTimeWithTheNumberBeforeTheExtension) {
    struct Case {
        std::tm time;
        int number;
        const char* name;
    };
    // Number 1 leaves no mark in the name, and later numbers follow the time after a dash. Second
    // 60 is a leap second, which std::tm allows.
    for (const Case& c : {Case{at(2024, 12, 24, 18, 5, 9), 1, "quorvix-20241224-180509.png"},
                          Case{at(2025, 1, 2, 0, 0, 0), 2, "quorvix-20250102-000000-2.png"},
                          Case{at(1999, 10, 31, 23, 59, 60), 11, "quorvix-19991031-235960-11.png"}}) {
        EXPECT_EQ(savedPictureName(c.time, c.number), c.name);
    }
}

class PictureSave : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test's name keep runs side by side apart, and a folder left by an
        // earlier run is emptied first.
        folder = std::filesystem::temp_directory_path() /
                 ("quorvix-picture-save-" + std::to_string(::getpid()) + "-" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
        // The largest value, at (6, 4), is 0x0074D12C, so the top byte stays 0.
        for (std::int32_t y = 0; y < picture.height(); ++y)
            for (std::int32_t x = 0; x < picture.width(); ++x)
                picture.putPixel(x, y, static_cast<std::uint32_t>(x * 0x102030 + y * 0x050403));
    }
    void TearDown() override { std::filesystem::remove_all(folder); }
    void touch(const std::string& name) { std::ofstream(folder / name) << "not a picture"; }

    Picture picture{7, 5};
    std::filesystem::path folder;
    const std::tm time = at(2024, 12, 24, 18, 5, 9);
};

// The first save finds number 1 taken and uses 2. The second finds 1, 2 and 3 taken and uses 4.
TEST_F(PictureSave, TakesTheFirstFreeNumberAndNeverReplacesAFile) {
    touch("quorvix-20241224-180509.png");
    touch("quorvix-20241224-180509-3.png");  // a gap is filled, a taken number skipped
    std::string error;
    const std::vector<std::string> expected{"quorvix-20241224-180509-2.png", "quorvix-20241224-180509-4.png"};
    for (const std::string& name : expected) {
        const auto saved = savePictureIn(picture, folder.string(), time, error);
        ASSERT_TRUE(saved) << error;
        EXPECT_EQ(*saved, name);
        const QImage image(QString::fromStdString((folder / name).string()));
        // A loaded PNG may come back in another pixel format, and QImage treats images of
        // different formats as unequal, hence the conversion.
        EXPECT_EQ(image.convertToFormat(QImage::Format_RGB32), pictureImage(picture)) << name;
    }
    for (const char* kept : {"quorvix-20241224-180509.png", "quorvix-20241224-180509-3.png"}) {
        std::ifstream file(folder / kept);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(file), {}), "not a picture") << kept;
    }
}

TEST_F(PictureSave, AFolderThatCannotTakeTheFileSaysWhyAndLeavesNothing) {
    std::string error;
    EXPECT_FALSE(savePictureIn(picture, (folder / "missing").string(), time, error));
    EXPECT_EQ(error, "quorvix: cannot save the picture as quorvix-20241224-180509.png: No such file or directory");

    const Picture nothing(0, 0);
    // Cleared so that the next text checked can only come from the second call.
    error.clear();
    EXPECT_FALSE(savePictureIn(nothing, folder.string(), time, error));
    EXPECT_EQ(error, "quorvix: cannot save the picture as quorvix-20241224-180509.png: no picture");
    // This also shows that the missing subfolder was not created for the first save.
    EXPECT_TRUE(std::filesystem::is_empty(folder));
}

}  // namespace
}  // namespace quorvix
