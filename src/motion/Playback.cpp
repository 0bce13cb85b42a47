#include "motion/Playback.h"

#include <cctype>
#include <cstdint>
#include <string>

#include "motion/Planning.h"
#include "motion/Schleife.h"
#include "state/Failure.h"
#include "store/Store.h"

namespace kinemo::motion {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

}  // namespace

std::int16_t parsePositionText(const std::string& text, const std::string& boxName) {
    const auto reject = [&]() {
        return InputError(boxName + ": \"" + text +
                          "\" ist keine ganze Zahl von -32768 bis 32767.");
    };
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlank(text[begin])) ++begin;
    while (end > begin && isBlank(text[end - 1])) --end;

    bool negative = false;
    if (begin < end && (text[begin] == '-' || text[begin] == '+')) {
        negative = text[begin] == '-';
        ++begin;
    }
    if (begin == end) throw reject();
    std::int32_t magnitude = 0;
    for (std::size_t i = begin; i < end; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!std::isdigit(c)) throw reject();
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > 32768) throw reject();  // stops long digit runs before they overflow
    }
    const std::int32_t value = negative ? -magnitude : magnitude;
    if (value > 32767) throw reject();
    return static_cast<std::int16_t>(value);
}

void playback(State& s, const std::string& startText, const std::string& targetText,
              PlaybackPlatform& platform) {
    const std::int16_t start = parsePositionText(startText, "Startposition");
    const std::int16_t target = parsePositionText(targetText, "Zielposition");

    store::ModEinlesenGesamt(s);
    s.app.AktuellePos = start;
    // Both bounds are fixed here. The counter runs wide: a last of 32767 would otherwise wrap
    // the 16-bit counter past its end and never stop. AktuellePos ends at the target, so it
    // never passes 32767 either.
    const std::int32_t first = std::int32_t{start} + 1;
    const std::int32_t last = target;
    for (std::int32_t index = first; index <= last; ++index) {
        s.app.SegmentIndex = static_cast<std::int16_t>(index);
        planSegment(s);
        modSchleife(s, platform);
        platform.setPositionLabel(std::to_string(s.app.AktuellePos));
        platform.sleepMs(200);
        platform.repaint();
        platform.sleepMs(100);
        if (platform.escapePressed()) break;
    }
}

}  // namespace kinemo::motion
