/*
 * Shortens a number's text for display, but only when it has more decimals than asked for or an
 * exponent. Text with whitespace, or text that strtod does not consume whole, comes back
 * unchanged.
 */
#include "common/NumberText.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace kinemo::standin {

std::string readableNumber(const std::string& text, int maxDecimals) {
    if (text.empty() || text.find_first_of(" \t\r\n") != std::string::npos) return text;
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    if (errno != 0 || end != text.c_str() + text.size() || !std::isfinite(value)) return text;
    const std::size_t point = text.find('.');
    // Exponent and hex forms are always rewritten. For example, "1e-7" with 6 decimals becomes
    // "0.000000" and then "0"; "275.84000000000003" becomes "275.84".
    const bool exponent = text.find_first_of("eExX") != std::string::npos;
    if (!exponent &&
        (point == std::string::npos || text.size() - point - 1 <= std::size_t(maxDecimals)))
        return text;
    // Measuring first sizes the buffer for a number of any magnitude.
    const int size = std::snprintf(nullptr, 0, "%.*f", maxDecimals, value);
    std::string shown(std::size_t(size) + 1, '\0');
    std::snprintf(shown.data(), shown.size(), "%.*f", maxDecimals, value);
    shown.resize(std::size_t(size));
    if (shown.find('.') != std::string::npos) {
        shown.erase(shown.find_last_not_of('0') + 1);
        if (shown.back() == '.') shown.pop_back();
    }
    // "-1e-7" rounds to "-0.000000", which trims to "-0" and is shown as "0".
    if (shown == "-0") shown = "0";
    return shown;
}

}  // namespace kinemo::standin
