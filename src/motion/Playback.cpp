#include "motion/Playback.h"

#include <cstdint>
#include <string>

#include "motion/Planning.h"
#include "motion/Schleife.h"
#include "state/Failure.h"
#include "state/WholeNumber.h"
#include "store/Store.h"

namespace kinemo::motion {

std::int16_t parsePositionText(const std::string& text, const std::string& boxName) {
    const auto value = wholeNumber16(text);
    if (!value)
        throw InputError(boxName + ": \"" + text + "\" ist keine ganze Zahl von -32768 bis 32767.");
    return *value;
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
