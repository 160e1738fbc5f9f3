#pragma once
// The five planes of mode 6: 472 cells a row, cell (x, y) at index x + 472 * y. Workers
// store while the main thread reads, without a lock, so every cell is read and written
// whole (relaxed atomics of the cell's own width).
#include <atomic>
#include <cstdint>
#include <memory>

#include "decode/PictureGeometry.h"

namespace quorvix {

inline constexpr std::int32_t kPlaneWidth = 472;
inline constexpr std::int32_t kPlaneRows = kPictureRows;
inline constexpr std::int32_t kFullFrameRows = 625;

// The cells the view pass visits, a checkerboard: visited cell j of plane row y is column
// 2 j when y is odd and 2 j + 1 when it is even.
inline std::int32_t visitedColumn(std::int32_t y, std::int32_t j) { return 2 * j + ((y & 1) == 0 ? 1 : 0); }

template <class Cell>
class Plane {
public:
    explicit Plane(std::int32_t rows)
        : size_(rows * kPlaneWidth), cells_(new std::atomic<Cell>[static_cast<std::size_t>(size_)]()) {}

    std::int32_t size() const { return size_; }
    // The visited cells of row y, in column order, each read whole.
    template <class Out>
    void loadVisited(std::int32_t y, Out* to) const {
        const std::atomic<Cell>* cell = &cells_[static_cast<std::size_t>(kPlaneWidth * y + visitedColumn(y, 0))];
#pragma GCC unroll 8
        for (std::int32_t j = 0; j < kPlaneWidth / 2; ++j) to[j] = static_cast<Out>(cell[2 * j].load(std::memory_order_relaxed));
    }
    Cell load(std::int32_t i) const { return cells_[static_cast<std::size_t>(i)].load(std::memory_order_relaxed); }
    void store(std::int32_t i, Cell value) { cells_[static_cast<std::size_t>(i)].store(value, std::memory_order_relaxed); }
    // Row y's cells, or null for a row outside the plane: a decode that stores a run of a
    // row's cells takes its address once, where every store(i) after an atomic store must
    // load the plane's address again.
    std::atomic<Cell>* row(std::int32_t y) {
        return y >= 0 && (y + 1) * kPlaneWidth <= size_ ? &cells_[static_cast<std::size_t>(y * kPlaneWidth)] : nullptr;
    }

    // Asks for row y's cells ahead of a decode that will store into them: the view pass
    // has just read them on another processor, and the misses would stall the stores.
    void prefetchRow(std::int32_t y) const {
        if (y < 0 || (y + 1) * kPlaneWidth > size_) return;
        const auto* first = reinterpret_cast<const char*>(&cells_[static_cast<std::size_t>(y * kPlaneWidth)]);
        for (std::size_t at = 0; at < kPlaneWidth * sizeof(Cell); at += 64) {
            __builtin_prefetch(first + at, 1);
            // A loop of nothing but prefetches has no effect that the compiler sees, and it
            // would drop it; this empty statement, which it must keep, holds the address.
            asm volatile("" : : "r"(first + at));
        }
    }

private:
    std::int32_t size_;
    std::unique_ptr<std::atomic<Cell>[]> cells_;
};

// All cells start at zero (a black picture); nothing ever clears them again.
struct Mode6Planes {
    Plane<std::uint32_t> quadRgb{kPlaneRows};
    Plane<std::int16_t> quadLuma{kPlaneRows};
    Plane<std::int16_t> lumaChange{kPlaneRows};
    Plane<std::uint32_t> fullFramePlane{kFullFrameRows};  // never written: view 2 shows it as it is
    Plane<std::uint32_t> pairRgb{kPlaneRows};
};

}  // namespace quorvix
