#pragma once
// The fixed figures of the grabber's link: ids, the settings transfer, the ring of bulk reads.
#include <cstddef>
#include <cstdint>

namespace quorvix {

inline constexpr std::uint16_t kGrabberVendorId = 0x0815;
inline constexpr std::uint16_t kGrabberProductId = 0x4711;

inline constexpr int kConfiguration = 1;
inline constexpr int kInterface = 0;
inline constexpr int kSettingsRequestType = 0x21;  // host to device, class, interface
inline constexpr int kSettingsRequest = 123;
inline constexpr int kSettingsValue = 77;
inline constexpr int kSettingsIndex = 88;
inline constexpr int kSettingsTimeoutMs = 1000;

inline constexpr int kStreamEndpoint = 0x83;  // bulk IN 3
inline constexpr std::size_t kSlotCount = 4;
inline constexpr std::size_t kTransferBytes = 65536;  // one buffer: 1024 line packets
inline constexpr int kReapTimeoutMs = 260;
inline constexpr std::uint32_t kBuffersPerSecond = 16;  // 16384 packet slots a second of stream

}  // namespace quorvix
