#pragma once

// Numbers in the stand-ins' windows as people read them. A cell keeps the exact text (the
// shortest that reads back as the same double, "275.84000000000003"); the grid shows it
// rounded to a few decimals ("275.84") and the exact text as a tool tip.

#include <string>

namespace kinemo::standin {

// text itself when it is not a finite number or has at most maxDecimals decimals; otherwise
// the number rounded to maxDecimals decimals, without trailing zeros and without an exponent.
std::string readableNumber(const std::string& text, int maxDecimals = 6);

}  // namespace kinemo::standin
