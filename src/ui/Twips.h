#pragma once

#include <QRect>
#include <cmath>
#include <cstdint>
#include <limits>

namespace kinemo::ui {

// Places and sizes are kept in twips; the screen shows them at 96 dpi, 15 twips to the
// (device-independent) pixel.
inline constexpr int kTwipsPerPixel = 15;

inline int twipsToPixels(int twips) {
    return static_cast<int>(std::lround(static_cast<double>(twips) / kTwipsPerPixel));
}

// Window coordinates live in 16-bit fields; a window placed beyond their reach is stored at
// the nearest value they can hold.
inline std::int16_t pixelsToTwips16(int pixels) {
    long twips = static_cast<long>(pixels) * kTwipsPerPixel;
    if (twips > std::numeric_limits<std::int16_t>::max())
        twips = std::numeric_limits<std::int16_t>::max();
    if (twips < std::numeric_limits<std::int16_t>::min())
        twips = std::numeric_limits<std::int16_t>::min();
    return static_cast<std::int16_t>(twips);
}

inline QRect twipsRect(int left, int top, int width, int height) {
    return QRect(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width),
                 twipsToPixels(height));
}

}  // namespace kinemo::ui
