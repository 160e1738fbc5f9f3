// The width and height of the test card's circle on a picture or a screenshot of it:
//   quorvix_gui_measure_circle IMAGE  ->  "WIDTH HEIGHT" in pixels of IMAGE
// The circle's stroke is the only white in the card's top and bottom bands (colour bars), so
// its pixels there are fitted with an axis-aligned ellipse by least squares: the fit's axes
// are the circle's width and height, whatever the picture's scale and shape.
#include <QImage>

#include <array>
#include <cmath>
#include <cstdio>

namespace {

using Row = std::array<double, 5>;  // the normal equations' row: 4 coefficients, then the right side

// A x^2 + C y^2 + D x + E y = 1 in the least-squares sense; false when the points cannot fix it.
bool solve(std::array<Row, 4>& m, std::array<double, 4>& out) {
    for (std::size_t col = 0; col < 4; ++col) {
        std::size_t pivot = col;
        for (std::size_t r = col + 1; r < 4; ++r)
            if (std::fabs(m[r][col]) > std::fabs(m[pivot][col])) pivot = r;
        if (std::fabs(m[pivot][col]) < 1e-12) return false;
        std::swap(m[col], m[pivot]);
        for (std::size_t r = 0; r < 4; ++r) {
            if (r == col) continue;
            const double factor = m[r][col] / m[col][col];
            for (std::size_t c = col; c < 5; ++c) m[r][c] -= factor * m[col][c];
        }
    }
    for (std::size_t i = 0; i < 4; ++i) out[i] = m[i][4] / m[i][i];
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s IMAGE\n", argv[0]);
        return 2;
    }
    const QImage image = QImage(argv[1]).convertToFormat(QImage::Format_RGB32);
    if (image.isNull()) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    // Coordinates relative to the image's middle and scale, so that the sums stay well conditioned.
    const double cx0 = image.width() / 2.0, cy0 = image.height() / 2.0, scale = image.height() / 2.0;
    std::array<Row, 4> m{};
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        // The bands of colour bars: the top quarter less a margin, and the bottom quarter.
        if (y >= image.height() * 24 / 100 && y < image.height() * 76 / 100) continue;
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = row[x];
            if (qRed(p) < 200 || qGreen(p) < 200 || qBlue(p) < 200) continue;
            const double u = (x - cx0) / scale, v = (y - cy0) / scale;
            const std::array<double, 4> terms{u * u, v * v, u, v};
            for (std::size_t r = 0; r < 4; ++r) {
                for (std::size_t c = 0; c < 4; ++c) m[r][c] += terms[r] * terms[c];
                m[r][4] += terms[r];
            }
            ++count;
        }
    }
    std::array<double, 4> k{};
    if (count < 20 || !solve(m, k) || k[0] <= 0 || k[1] <= 0) {
        std::fprintf(stderr, "no circle in %s (%d white pixels in the bands)\n", argv[1], count);
        return 1;
    }
    const double a = k[0], c = k[1], d = k[2], e = k[3];
    const double g = 1 + d * d / (4 * a) + e * e / (4 * c);
    if (g <= 0) {
        std::fprintf(stderr, "no ellipse fits the white pixels of %s\n", argv[1]);
        return 1;
    }
    std::printf("%.1f %.1f\n", 2 * std::sqrt(g / a) * scale, 2 * std::sqrt(g / c) * scale);
    return 0;
}
