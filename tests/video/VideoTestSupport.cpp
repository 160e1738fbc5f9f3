/*
 * Makes numbered test pictures, reads finished videos back through ffprobe and ffmpeg, and plays
 * the reading end of a named pipe. The frame number is coded in a picture's blue level, so a
 * decoded frame can be matched to the one written even after lossy coding. The decoders run a
 * tool, take its whole standard output and cut it into lines or fixed-size frames, so the caller
 * must know the encoded size. The pipe reader works on a thread of its own and shares its frame
 * count and its opened and resumed flags with the test's thread; asking it for the count also ends
 * it.
 */
#include "tests/video/VideoTestSupport.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <sstream>

#include "tests/support/ProgramRun.h"

namespace quorvix::test {

namespace {

// A failing tool marks the test as failed but does not stop it: callers still get whatever was
// printed, perhaps nothing, and must cope with that.
std::string runTool(const std::string& tool, const std::vector<std::string>& args) {
    const ProgramResult result = runProgram("/usr/bin/" + tool, args, 300.0);
    EXPECT_EQ(result.exitStatus, 0) << tool << " failed: " << result.err;
    return result.out;
}

}  // namespace

// Copies the program's picture into the plain test type the decoders return, so that both can be
// compared pixel by pixel.
Picture comparable(const quorvix::Picture& picture) {
    return Picture{picture.width(), picture.height(), {picture.pixels().begin(), picture.pixels().end()}};
}

// Red rises across and green rises down, so a shifted or flipped picture shows up. Both sides must
// be at least 2, since the ramps divide by width - 1 and height - 1.
quorvix::Picture makeTestPicture(std::int32_t width, std::int32_t height, int frameNumber) {
    quorvix::Picture p(width, height);
    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            // A fine pattern of 0 to 7. The ramps stop at 247 to leave room for it: the largest
            // sum is 254, which never carries into the next colour.
            const std::uint32_t texture = static_cast<std::uint32_t>((x ^ y) & 7);
            const std::uint32_t r = static_cast<std::uint32_t>(x * 247 / (width - 1)) + texture;
            const std::uint32_t g = static_cast<std::uint32_t>(y * 247 / (height - 1)) + texture;
            // Frames 0 to 6 lie 40 levels apart, from 0 to 240. Frame 7 would wrap round to 24,
            // between frames 0 and 1.
            const std::uint32_t b = (static_cast<std::uint32_t>(frameNumber) * 40u + texture) & 255u;
            p.putPixel(x, y, (r << 16) | (g << 8) | b);
        }
    }
    return p;
}

// Takes the mean of blue, which evens out coding errors, and picks the nearest level. Frame 3 has
// a mean of about 123.5; less the pattern's mean of 3.5 that is 120, or 3 * 40. Only 0 to 6 can be
// told apart: a frame 7 would be read as 1.
int frameNumberOf(const Picture& picture) {
    double sum = 0;
    for (const std::uint32_t pixel : picture.pixels) sum += pixel & 255u;
    const double blue = sum / static_cast<double>(picture.pixels.size()) - 3.5;
    // Stays -1 for a picture without pixels, whose mean is not a number and so is nearer to
    // nothing.
    int best = -1;
    double bestDistance = 1e9;
    for (int n = 0; n < 7; ++n) {
        const double distance = std::abs(blue - static_cast<double>((n * 40) & 255));
        if (distance < bestDistance) {
            bestDistance = distance;
            best = n;
        }
    }
    return best;
}

// With -count_frames ffprobe reads through the stream, so nb_read_frames is what the file really
// holds and not what its header claims. A line such as "width=472" becomes one entry.
std::map<std::string, std::string> probeStream(const std::string& path) {
    const std::string text =
        runTool("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                            "stream=codec_name,width,height,pix_fmt,sample_aspect_ratio,r_frame_rate,avg_frame_rate,"
                            "nb_read_frames",
                            "-of", "default=noprint_wrappers=1", path});
    std::map<std::string, std::string> entries;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const auto equals = line.find('=');
        if (equals != std::string::npos) entries[line.substr(0, equals)] = line.substr(equals + 1);
    }
    return entries;
}

std::vector<double> frameTimes(const std::string& path) {
    const std::string text = runTool("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                                 "frame=pts_time", "-of", "csv=p=0", path});
    std::vector<double> times;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // std::stod throws on an empty string, so blank lines are skipped.
        if (!line.empty()) times.push_back(std::stod(line));
    }
    return times;
}

std::vector<std::string> frameDigests(const std::string& path) {
    const std::string text = runTool("ffmpeg", {"-v", "error", "-i", path, "-f", "framemd5", "-"});
    std::vector<std::string> digests;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        // "stream, dts, pts, duration, size, md5" under '#' header lines.
        if (!line.empty() && line[0] != '#') digests.push_back(line.substr(line.rfind(',') + 1));
    }
    return digests;
}

namespace {

std::vector<Picture> rgbFrames(const std::string& raw, int width, int height) {
    const std::size_t frameBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3;
    // A remainder means a wrong size or a cut-off output; the loop below then leaves the
    // incomplete tail out.
    EXPECT_EQ(raw.size() % frameBytes, 0u);
    std::vector<Picture> frames;
    for (std::size_t at = 0; at + frameBytes <= raw.size(); at += frameBytes) {
        Picture frame{width, height, std::vector<std::uint32_t>(frameBytes / 3)};
        for (std::size_t i = 0; i < frame.pixels.size(); ++i) {
            // Going through unsigned char matters where char is signed: a byte of 0xF0 would
            // otherwise widen to 0xFFFFFFF0 and spill into the other colours.
            const auto byte = [&](std::size_t k) { return static_cast<std::uint32_t>(static_cast<unsigned char>(raw[at + i * 3 + k])); };
            frame.pixels[i] = (byte(0) << 16) | (byte(1) << 8) | byte(2);
        }
        frames.push_back(std::move(frame));
    }
    return frames;
}

}  // namespace

// Every decode passes the frames through as coded ("-fps_mode passthrough"): a raw output's
// default, a constant rate, repeats frames across the gaps that a live run's dropped frames
// leave in the time stamps.
std::vector<Picture> decodeFrames(const std::string& path, int width, int height) {
    // The height is the encoded one, padding included. Reading a 574-row video as 573 rows would
    // shift each following frame by one more row.
    return rgbFrames(runTool("ffmpeg", {"-v", "error", "-i", path, "-fps_mode", "passthrough", "-f", "rawvideo",
                                        "-pix_fmt", "rgb24", "-"}),
                     width, height);
}

// The index counts from 0. The comma in the select expression is escaped because ffmpeg would
// otherwise take it as the start of another filter.
Picture decodeFrame(const std::string& path, int index, int width, int height) {
    const std::vector<Picture> frames =
        rgbFrames(runTool("ffmpeg", {"-v", "error", "-i", path, "-vf", "select=eq(n\\," + std::to_string(index) + ")",
                                     "-fps_mode", "passthrough", "-frames:v", "1", "-f", "rawvideo", "-pix_fmt",
                                     "rgb24", "-"}),
                  width, height);
    EXPECT_EQ(frames.size(), 1u) << "frame " << index << " of " << path;
    // An index past the end has already failed the check above; the empty picture spares the
    // caller a read from an empty vector.
    return frames.empty() ? Picture{} : frames.front();
}

// Scaling to full range makes black 0 instead of the 16 of limited range. The output has one byte
// per pixel, and an incomplete last frame is ignored.
std::vector<std::vector<std::uint8_t>> decodeLuma(const std::string& path, int width, int height) {
    const std::string raw = runTool("ffmpeg", {"-v", "error", "-i", path, "-vf", "scale=out_range=full", "-fps_mode",
                                               "passthrough", "-f", "rawvideo", "-pix_fmt", "gray", "-"});
    const std::size_t frameBytes = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::vector<std::vector<std::uint8_t>> frames;
    for (std::size_t at = 0; at + frameBytes <= raw.size(); at += frameBytes) {
        frames.emplace_back(raw.begin() + static_cast<std::ptrdiff_t>(at),
                            raw.begin() + static_cast<std::ptrdiff_t>(at + frameBytes));
    }
    return frames;
}

PipeReader::PipeReader(std::string path, std::size_t frameBytes, ReaderBehaviour behaviour)
    : path_(std::move(path)), frameBytes_(frameBytes), behaviour_(behaviour) {
    // Started in the body, when all members are built, because read() uses them at once. The
    // thread holds this, so the object must stay in place while it runs.
    thread_ = std::thread([this] { read(); });
}

// Waits for the reader to finish, so close the writing end first or the join may not return. A
// second call finds no thread to join and returns the same count.
long PipeReader::frames() {
    resume();
    while (thread_.joinable() && !opened_) {
        // If no writer ever came, the reader is still blocked in its own open. Opening the pipe
        // for writing wakes it, and the close gives it end of file. Without a reader there yet,
        // the non-blocking open fails and is tried again.
        const int fd = ::open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (thread_.joinable()) thread_.join();
    return frames_;
}

void PipeReader::read() {
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    // Set even when the open failed, or frames() would loop for ever.
    opened_ = true;
    if (fd < 0) return;
    std::vector<char> buffer(behaviour_.chunk);
    std::size_t header = 0;  // bytes of the header line, once seen
    std::size_t total = 0;
    bool headerDone = false;
    for (;;) {
        // Stops with the pipe still open, so the writer meets a full pipe and not a broken one.
        // Zero stops before the first read, a negative value never. Once resumed, it reads the
        // rest without pauses.
        if (behaviour_.stopAfterFrames >= 0 && frames_ >= behaviour_.stopAfterFrames) {
            while (!resumed_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            behaviour_.stopAfterFrames = -1;
            behaviour_.pause = std::chrono::milliseconds(0);
        }
        // Leaving here closes the pipe while the writer may still be writing, which gives it a
        // broken pipe.
        if (behaviour_.closeAfterFrames >= 0 && frames_ >= behaviour_.closeAfterFrames) break;
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n <= 0) break;
        // The stream header ends at the first newline, which may come in a later chunk, so the
        // count carries on across reads.
        for (ssize_t i = 0; !headerDone && i < n; ++i) {
            ++header;
            if (buffer[static_cast<std::size_t>(i)] == '\n') headerDone = true;
        }
        total += static_cast<std::size_t>(n);
        // Counts whole frames only. With a 60-byte header and 1000-byte frames, 3059 bytes make 2
        // frames and 3060 make 3.
        if (headerDone) frames_ = static_cast<long>((total - header) / frameBytes_);
        // Chunk and pause together set the reading speed: 32 KiB every 10 ms is at most about 3.2
        // MB a second.
        std::this_thread::sleep_for(behaviour_.pause);
    }
    ::close(fd);
}

}  // namespace quorvix::test
