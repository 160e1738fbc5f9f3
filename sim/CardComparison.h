#pragma once
// How close a decoded picture comes to the scene it was decoded from: the scene box-averaged
// to the picture's size (a picture column is the mean of the scene columns it spans, rows one
// for one, not rounded), and the PSNR of the picture against that.
#include <cstdint>
#include <span>
#include <vector>

#include "sim/Scene.h"

namespace quorvix {

// R, G, B of every pixel, row-major from the top; `width` divides the scene's width and
// `height` is at most the scene's.
std::vector<double> boxAveraged(const RgbImage& scene, int width, int height);
// 10 log10(255^2 / MSE) over R, G and B; `pixels` are 0x00RRGGBB, row-major from the top.
double psnrAgainstScene(const RgbImage& scene, std::span<const std::uint32_t> pixels, int width, int height);

}  // namespace quorvix
