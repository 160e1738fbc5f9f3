#pragma once
// The PAL colour subcarrier in the units of the decoder: phase units (65536 to a cycle)
// per position unit (1/36 MHz).
namespace quorvix {

inline constexpr double kSubcarrierHz = 4433618.75;
// 65536 / 36e6 as written; evaluating the quotient in double gives the next double up.
inline constexpr double kPhasePerHzPosition = 0.0018204444444444442;

}  // namespace quorvix
