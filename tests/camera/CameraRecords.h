#pragma once
// The frames the test consumer received, as it saves them: one record a frame, its header
// fields (little-endian, as written on this machine) and then its bytes.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace quorvix::test {

struct CameraRecord {
    std::uint64_t seq = 0;
    std::int64_t pts = -1;  // nanoseconds on the graph's clock; -1 without a header
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t stride = 0;
    std::vector<std::uint8_t> bytes;  // the chunk as received
};

inline void writeCameraRecord(std::FILE* file, const CameraRecord& r) {
    const std::uint32_t size = static_cast<std::uint32_t>(r.bytes.size());
    std::fwrite(&r.seq, sizeof r.seq, 1, file);
    std::fwrite(&r.pts, sizeof r.pts, 1, file);
    std::fwrite(&r.width, sizeof r.width, 1, file);
    std::fwrite(&r.height, sizeof r.height, 1, file);
    std::fwrite(&r.stride, sizeof r.stride, 1, file);
    std::fwrite(&size, sizeof size, 1, file);
    std::fwrite(r.bytes.data(), 1, r.bytes.size(), file);
}

// Every whole record of the file; none when it cannot be read.
inline std::vector<CameraRecord> readCameraRecords(const std::string& path) {
    std::vector<CameraRecord> records;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return records;
    for (;;) {
        CameraRecord r;
        std::uint32_t size = 0;
        if (std::fread(&r.seq, sizeof r.seq, 1, file) != 1 || std::fread(&r.pts, sizeof r.pts, 1, file) != 1 ||
            std::fread(&r.width, sizeof r.width, 1, file) != 1 || std::fread(&r.height, sizeof r.height, 1, file) != 1 ||
            std::fread(&r.stride, sizeof r.stride, 1, file) != 1 || std::fread(&size, sizeof size, 1, file) != 1) {
            break;
        }
        r.bytes.resize(size);
        if (std::fread(r.bytes.data(), 1, size, file) != size) break;
        records.push_back(std::move(r));
    }
    std::fclose(file);
    return records;
}

}  // namespace quorvix::test
