/*
 * Saves the picture as a PNG under a time-based name that no existing file holds. savePictureNow()
 * supplies the local time and current folder, savePictureIn() claims a free name by creating an
 * empty file, and saveSnapshot() then fills it. Failures come back as one line of text, which
 * savePictureNow() prints in place of the file name.
 */
#include "display/PictureSave.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "display/Snapshot.h"

namespace quorvix {

namespace {
// Far more than a user can press S in one second; a bound so that a folder that answers
// "exists" for every name cannot keep the key busy.
constexpr int kMaxNumber = 1000;
}  // namespace

std::string savedPictureName(const std::tm& time, int number) {
    char name[64];
    std::snprintf(name, sizeof name, "quorvix-%04d%02d%02d-%02d%02d%02d", time.tm_year + 1900, time.tm_mon + 1,
                  time.tm_mday, time.tm_hour, time.tm_min, time.tm_sec);
    std::string result = name;
    // The first name carries no number, so a second save within the same second ends in "-2".
    if (number > 1) result += "-" + std::to_string(number);
    return result + ".png";
}

std::optional<std::string> savePictureIn(const Picture& picture, const std::string& folder, const std::tm& time,
                                         std::string& error, SnapshotShape shape) {
    for (int number = 1; number <= kMaxNumber; ++number) {
        const std::string name = savedPictureName(time, number);
        const std::filesystem::path path = std::filesystem::path(folder) / name;
        // O_EXCL makes the test for an existing file and the creation one step; a separate check
        // would leave a gap in which another process could take the name.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        // Only a taken name moves on to the next number; other errors, such as a missing folder,
        // end the search.
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) {
            error = "quorvix: cannot save the picture as " + name + ": " + std::strerror(errno);
            return std::nullopt;
        }
        ::close(fd);
        // The name is ours now; the writer fills the file that holds it.
        std::string reason;
        if (!saveSnapshot(picture, path.string(), reason, shape)) {
            // The error_code overload does not throw on a failed removal, so the writer's reason
            // still reaches the caller.
            std::error_code ignored;
            std::filesystem::remove(path, ignored);
            error = "quorvix: cannot save the picture as " + name + ": " + reason;
            return std::nullopt;
        }
        return name;
    }
    error = "quorvix: cannot save the picture: " + savedPictureName(time, 1) + " and " + std::to_string(kMaxNumber - 1) +
            " numbered names are taken";
    return std::nullopt;
}

bool savePictureNow(const Picture& picture, Console& console, SnapshotShape shape) {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::string error;
    const std::optional<std::string> name = savePictureIn(picture, ".", local, error, shape);
    console.write(name ? "quorvix: picture saved as " + *name + "\n" : error + "\n");
    return name.has_value();
}

}  // namespace quorvix
