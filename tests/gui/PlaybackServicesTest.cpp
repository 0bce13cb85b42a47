#include <gtest/gtest.h>

#include <chrono>

#include "platform/PlaybackServices.h"

namespace kinemo::platform {
namespace {

TEST(PlaybackServicesTest, EscapeIsNeverDownWithoutAnXServer) {
    // The tests run on the offscreen platform: there is no keyboard to ask.
    X11EscapeKey escape;
    EXPECT_FALSE(escape.pressed());
    EXPECT_FALSE(escape.pressed());
}

TEST(PlaybackServicesTest, SleepLastsAtLeastItsLength) {
    PreciseSleeper sleeper;
    for (int ms : {0, 1, 30}) {
        const auto begin = std::chrono::steady_clock::now();
        sleeper.sleepMs(ms);
        EXPECT_GE(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(ms)) << ms;
    }
}

}  // namespace
}  // namespace kinemo::platform
