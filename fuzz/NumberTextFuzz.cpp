// The windows' whole-number boxes: the motion window's position boxes and the settings
// window's number boxes read texts through one parser. A position box agrees with it on every
// text, a refusal names the text, and another spelling of a number reads back the same.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "motion/Playback.h"
#include "state/WholeNumber.h"
#include "state/Failure.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::optional<std::int16_t> position;
    try {
        position = kinemo::motion::parsePositionText(text, "Startposition");
    } catch (const kinemo::InputError& e) {
        // what() ends at a NUL, which no text box holds: the text is named up to there.
        const std::string named = "\"" + text.substr(0, text.find('\0'));
        if (std::string(e.what()).find(named) == std::string::npos) std::abort();
    }
    if (position != kinemo::wholeNumber16(text)) std::abort();
    if (position && std::to_string(*position) != text) {
        // Another spelling of the same number: blanks, a sign, leading zeros.
        if (kinemo::wholeNumber16(std::to_string(*position)) != position) std::abort();
    }
    return 0;
}
