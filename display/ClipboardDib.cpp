#include "display/ClipboardDib.h"

#include "base/LittleEndian.h"

namespace quorvix {

std::vector<std::uint8_t> clipboardDib(const Picture& picture) {
    const std::int32_t width = picture.width();
    const std::int32_t height = picture.height();
    const bool hasPixels = width > 0 && height > 0;  // a degenerate picture still gets its header
    const std::size_t rowBytes = hasPixels ? static_cast<std::size_t>(dibRowBytes(width)) : 0;
    const std::size_t rows = hasPixels ? static_cast<std::size_t>(height) : 0;
    // Padding that no pixel word reaches stays 0 here rather than left as it was allocated.
    std::vector<std::uint8_t> block(dibHeaderBytes + rowBytes * rows + dibSpareBytes, 0);

    std::uint8_t* header = block.data();
    putLittleEndian32(header + 0, static_cast<std::uint32_t>(dibHeaderBytes));
    putLittleEndian32(header + 4, static_cast<std::uint32_t>(width));
    putLittleEndian32(header + 8, static_cast<std::uint32_t>(height));  // positive: rows bottom-up
    putLittleEndian16(header + 12, 1);
    putLittleEndian16(header + 14, 24);
    putLittleEndian32(header + 20, static_cast<std::uint32_t>(rowBytes * rows));

    // Each pixel goes in as its whole 32-bit word; its top byte (0) is overwritten by the
    // next pixel's blue, or lands in the padding, or for the last row in the first spare byte.
    for (std::size_t r = 0; r < rows; ++r) {
        std::uint8_t* row = block.data() + dibHeaderBytes + r * rowBytes;
        const std::span<const std::uint32_t> pixels = picture.row(height - 1 - static_cast<std::int32_t>(r));
        for (std::size_t c = 0; c < static_cast<std::size_t>(width); ++c) putLittleEndian32(row + 3 * c, pixels[c]);
    }
    return block;
}

std::vector<std::uint8_t> bmpFileFromDib(std::span<const std::uint8_t> dib) {
    const std::size_t dibBytes = dib.size() >= dibSpareBytes ? dib.size() - dibSpareBytes : 0;
    std::vector<std::uint8_t> file(bmpFileHeaderBytes + dibBytes, 0);
    file[0] = 'B';
    file[1] = 'M';
    putLittleEndian32(file.data() + 2, static_cast<std::uint32_t>(file.size()));
    putLittleEndian32(file.data() + 10, static_cast<std::uint32_t>(bmpFileHeaderBytes + dibHeaderBytes));
    std::copy(dib.begin(), dib.begin() + static_cast<std::ptrdiff_t>(dibBytes), file.begin() + bmpFileHeaderBytes);
    return file;
}

}  // namespace quorvix
