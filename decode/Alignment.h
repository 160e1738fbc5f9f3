#pragma once
// Places stored lines against a reference line in position and subcarrier phase.
#include <array>
#include <cstdint>

#include "decode/LineRecord.h"

namespace quorvix {

// Writes hOffset, startPhase and samplePtr of `line`; `reference` may be `line` itself.
void alignLine(const LineRecord& reference, LineRecord& line, std::int32_t referenceSetOffset,
               std::int32_t setOffset, double dfPAL);
// Copies vSwitch, packetBit3, samplePosition, hasBurst, burstPhase and row.
void copyLineHeader(LineRecord& copy, const LineRecord& source);
// Makes an aligned copy read the same set, with the same shift, from `source`'s samples.
void rebaseSamples(LineRecord& copy, const LineRecord& source);

// Four stored lines aligned on private copies against the first, each copy reading its stored
// line's samples: the renderers solve them while the stored records are only read.
class AlignedLines {
public:
    explicit AlignedLines(const FourLines& stored);
    // The lines point into the object itself.
    AlignedLines(const AlignedLines&) = delete;
    AlignedLines& operator=(const AlignedLines&) = delete;
    // Aligns the copies for the sample set at `setOffset`, the reference's and the lines' alike.
    void align(std::int32_t setOffset, double dfPAL);

    const std::array<LineRecord, 4>& records() const { return copies_; }
    // The copies, in the order of the stored lines.
    const FourLines& lines() const { return lines_; }

private:
    FourLines stored_;
    std::array<LineRecord, 4> copies_;
    FourLines lines_{&copies_[0], &copies_[1], &copies_[2], &copies_[3]};
};

}  // namespace quorvix
