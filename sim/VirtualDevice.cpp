#include "sim/VirtualDevice.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <numbers>

#include "base/IntegerArithmetic.h"
#include "base/Vectors.h"
#include "decode/PictureGeometry.h"
#include "sim/PacketEncoder.h"
#include "sim/SamplingSchedule.h"

namespace quorvix {

namespace {

constexpr double kSlotUnits = 36e6 / kSlotsPerSecond;  // 2197.265625, exact in binary
constexpr std::int32_t kBurstPower = 467046;           // round(1.5 (1.5 A_b)^2)
constexpr int kBurstGate = 246;                        // after the line start
constexpr int kLastBlankedBurstLine = 6;

int fieldLines(std::int64_t field) { return (field & 1) == 0 ? 313 : 312; }

// Line L of field F is global line 625 floor(F / 2) + 313 (F mod 2) + L: even fields have
// 313 lines, odd ones 312, so every distance the renderers combine is an even number of
// lines and all four records of a chroma solve share the V-switch.
std::int64_t globalLine(std::int64_t field, int line) {
    return 625 * floorDiv(field, 2) + 313 * (field & 1) + line;
}

// The subcarrier phase at T_n: one line is 283.7516 cycles (the PAL relation), so modulo a
// cycle it is n * 1879 / 2500 cycles, exact in integers for any n.
double phaseAtLineStart(std::int64_t n) {
    return static_cast<double>(floorMod(n % 2500 * 1879, 2500)) * (65536.0 / 2500.0);
}

// round(v) clamped to 0..4095 for each value of a set: on 0 .. 4095 floor(v + 0.5) is the
// truncation. Four values side by side (the compiler maps them onto its vector unit, lane by
// lane the same operations), the last four from 55, overlapping the group before.
#pragma GCC diagnostic ignored "-Wpsabi"  // the vectors pass between no functions
void adcValues(const SetSignal& values, std::array<std::int32_t, kSamplesPerLine>& adc) {
    for (const std::size_t g : {0, 4, 8, 12, 16, 20, 24, 28, 32, 36, 40, 44, 48, 52, 55}) {
        Doubles4 v;
        std::memcpy(&v, values.data() + g, sizeof v);
        v += 0.5;
        v = v < 0.0 ? 0.0 : v;
        v = v > 4095.0 ? 4095.0 : v;
        const Ints4 rounded = __builtin_convertvector(v, Ints4);
        std::memcpy(adc.data() + g, &rounded, sizeof rounded);
    }
}

}  // namespace

VirtualDevice::VirtualDevice(const SimOptions& options, Scene scene)
    : options_(options), signal_(scene), noise_(options.seed), fifo_(kFifoPackets * kPacketBytes) {}

bool VirtualDevice::control(int requestType, int request, int value, int index, std::span<const std::uint8_t> data) {
    if (requestType != kSettingsRequestType || request != kSettingsRequest || value != kSettingsValue ||
        index != kSettingsIndex || data.size() != kCaptureSettingsBytes)
        return false;
    const CaptureSettings words = CaptureSettings::fromBytes(data.first<kCaptureSettingsBytes>());
    if (streaming()) {
        pendingSettings_ = words;
        return true;
    }
    settings_ = words;
    field_ = options_.firstField;
    lineInField_ = 0;
    timing_.emplace(options_.eps, globalLine(field_, 0));
    firstReady_ = timing_->nextStart();
    return true;
}

bool VirtualDevice::settingsTransfer(const CaptureSettings& settings) {
    return control(kSettingsRequestType, kSettingsRequest, kSettingsValue, kSettingsIndex, settings.bytes());
}

std::size_t VirtualDevice::fillSlots(std::span<std::uint8_t> out) {
    if (!streaming()) return 0;
    const std::size_t count = out.size() / kPacketBytes;
    for (std::size_t k = 0; k < count; ++k) {
        produceReadyLines();
        std::uint8_t* slot = out.data() + k * kPacketBytes;
        if (fifoCount_ == 0) {
            std::fill(slot, slot + kPacketBytes, std::uint8_t{0});  // idle
        } else {
            const std::uint8_t* packet = fifo_.data() + fifoHead_ * kPacketBytes;
            std::copy(packet, packet + kPacketBytes, slot);
            fifoHead_ = (fifoHead_ + 1) % kFifoPackets;
            --fifoCount_;
        }
        ++slots_;
    }
    return count;
}

void VirtualDevice::passSlots(std::int64_t count) {
    if (!streaming()) return;
    for (std::int64_t k = 0; k < count; ++k) {
        produceReadyLines();
        ++slots_;
    }
}

// A line's packet is ready when the line ends, at t_{n+1}; slot k lies at S_0 + k * 2197.27.
void VirtualDevice::produceReadyLines() {
    const double slotTime = static_cast<double>(slots_) * kSlotUnits;
    while (static_cast<double>(timing_->nextStart() - firstReady_) <= slotTime) produceLine();
}

void VirtualDevice::produceLine() {
    if (lineInField_ == 0 && pendingSettings_) {
        settings_ = *pendingSettings_;
        pendingSettings_.reset();
    }
    const bool dropped = options_.drop > 0.0 && noise_.uniform() < options_.drop;
    if (!dropped) {
        if (fifoCount_ == kFifoPackets) {
            ++overrunCount_;
        } else {
            const std::size_t tail = (fifoHead_ + fifoCount_) % kFifoPackets;
            buildLinePacket(std::span<std::uint8_t, kPacketBytes>(fifo_.data() + tail * kPacketBytes, kPacketBytes));
            ++fifoCount_;
        }
    }
    timing_->advance();
    if (++lineInField_ == fieldLines(field_)) {
        ++field_;
        lineInField_ = 0;
    }
}

void VirtualDevice::buildLinePacket(std::span<std::uint8_t, kPacketBytes> out) {
    const LineTiming& timing = *timing_;
    const std::int64_t n = timing.line();
    const int vSign = (n & 1) == 0 ? +1 : -1;  // PAL V-switch: V inverted on odd lines
    const int sp = samplePosition(settings_.mode, field_);
    const std::uint8_t flags = static_cast<std::uint8_t>(kFlagValid | (timing.step() > 0 ? kFlagPeriodStep : 0) |
                                                         (vSign < 0 ? kFlagBit3 : 0));
    if (lineInField_ == 0) {
        buildStatusPacket(static_cast<std::uint8_t>(flags | kFlagFieldStart), sp, out);
        return;
    }
    const LineSubcarrier subcarrier{phaseAtLineStart(n), kPhasePerUnit * (1.0 + options_.eps * 1e-6)};
    // The noise generator's draws come in this order: the lost burst, the burst, the samples.
    const std::uint16_t burstWord = measureBurst(vSign, subcarrier);
    std::array<std::int32_t, kSamplesPerLine> first{};
    std::array<std::int32_t, kSamplesPerLine> second{};
    sampleLine(sp, vSign, subcarrier, first, second);
    encodeLinePacket(flags, burstWord, first,
                     settings_.secondSetOffset != 0 ? std::span<const std::int32_t>(second) : std::span<const std::int32_t>(),
                     out);
}

// The levels the device measures are sent as their nominal values, whatever the noise.
void VirtualDevice::buildStatusPacket(std::uint8_t flags, int samplePosition,
                                      std::span<std::uint8_t, kPacketBytes> out) const {
    DeviceStatus status;
    status.fieldNumber = wrapToInt32(field_);
    status.samplePosition = static_cast<std::uint8_t>(samplePosition);
    status.overrunCount = overrunCount_;
    status.hsyncMin = kSyncTipLevel;
    status.hsyncThreshold = kSliceLevel;
    status.linePeriodOffset = timing_->periodOffset();
    status.refBlank.store(kBlankLevel, std::memory_order_relaxed);
    status.burstPower = kBurstPower;
    encodeStatusPacket(flags, status, out);
}

// The burst is measured at the gate, t_n + 246, as the phasor of A_b at the burst phase:
// 180 deg -+ 45 deg, the V component switched like V. Lines 0..6 carry none, and a lost
// burst is sent as none.
std::uint16_t VirtualDevice::measureBurst(int vSign, const LineSubcarrier& subcarrier) {
    const bool burstLost = options_.noburst > 0.0 && noise_.uniform() < options_.noburst;
    if (lineInField_ <= kLastBlankedBurstLine || burstLost) return kNoBurst;
    const LineTiming& timing = *timing_;
    const double gateOffset =
        timing.gridError() - static_cast<double>(timing.gridStart() - timing.start()) + kBurstGate;
    const double theta = subcarrier.phaseAtStart + subcarrier.phasePerUnit * gateOffset + 32768.0 - 8192.0 * vSign;
    const double angle = 2.0 * std::numbers::pi * theta / 65536.0;
    double x = kBurstAmplitude * std::cos(angle);
    double y = kBurstAmplitude * std::sin(angle);
    if (options_.noise > 0.0) {
        // The correlation over 72 clocks averages the ADC noise down by sqrt(72 / 2).
        const double sigma = options_.noise * std::sqrt(2.0 / 72.0);
        x += sigma * noise_.gaussian();
        y += sigma * noise_.gaussian();
    }
    return encodeBurstWord(x, y);
}

// The ADC values of the line's samples: the composite signal plus noise, rounded and
// clamped; the second set only in the 4-bit format.
void VirtualDevice::sampleLine(int samplePosition, int vSign, const LineSubcarrier& subcarrier,
                               std::array<std::int32_t, kSamplesPerLine>& first,
                               std::array<std::int32_t, kSamplesPerLine>& second) {
    const LineTiming& timing = *timing_;
    const std::int32_t secondSetOffset = settings_.secondSetOffset;
    SampleLineRequest request;
    request.row = isPictureLine(lineInField_) ? pictureRow(static_cast<std::int32_t>(field_ & 1), lineInField_) : -1;
    request.seconds = timing.sourceStart() / 36e6;
    request.gridError = timing.gridError();
    request.firstPositions = {samplePosition, samplePosition - static_cast<std::int64_t>(secondSetOffset)};
    request.sets = secondSetOffset != 0 ? 2 : 1;
    request.phaseAtLineStart = subcarrier.phaseAtStart;
    request.phasePerUnit = subcarrier.phasePerUnit;
    request.vSign = vSign;

    std::array<SetSignal, 2> signal{};
    signal_.sample(request, signal);
    const auto takeSet = [&](SetSignal& values, std::array<std::int32_t, kSamplesPerLine>& adc) {
        if (options_.noise > 0.0) noise_.addGaussians(values, options_.noise);
        adcValues(values, adc);
    };
    takeSet(signal[0], first);
    if (secondSetOffset != 0) takeSet(signal[1], second);
}

}  // namespace quorvix
