#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "state/Array1.h"

namespace kinemo {

namespace link {
class SheetApp;
class Workbook;
class Worksheet;
class CadApp;
class CadDocument;
}  // namespace link

constexpr int kRobotCount = 6;
constexpr int kAxisCount = 10;
constexpr int kLabelCount = kRobotCount * kAxisCount;

// Ten axis values of one robot, axes 1..10.
using Pose = Array1<std::int16_t, kAxisCount>;

struct AxisSettings {
    std::int16_t Bereich = 0;  // upper end of the axis range (scroll bar runs 0..Bereich)
    std::int16_t ScrKln = 0;   // small scroll step
    std::int16_t ScrGrs = 0;   // large scroll step
    friend bool operator==(const AxisSettings& a, const AxisSettings& b) {
        return a.Bereich == b.Bereich && a.ScrKln == b.ScrKln && a.ScrGrs == b.ScrGrs;
    }
};

// The sixty axis labels; robot r (1..6) axis a (1..10) is Info[10 * (r - 1) + a].
using Info = Array1<std::string, kLabelCount>;

// The one screen rectangle that all fourteen windows share, in twips.
struct SharedRect {
    std::int16_t FormLeft = 0;
    std::int16_t FormTop = 0;
    std::int16_t FormWidth = 0;
    std::int16_t FormHeight = 0;
};

struct AppState : SharedRect {
    std::shared_ptr<link::CadApp> CadApp;
    std::shared_ptr<link::CadDocument> CadDoc;
    std::shared_ptr<link::SheetApp> XlApp;
    std::shared_ptr<link::Workbook> XlWorkbook;
    std::shared_ptr<link::Worksheet> XlSheet;
    std::string DocPath;
    double StepFactor = 0;
    std::int16_t ZeitProSchritt = 0;
    std::int16_t AktuellePos = 0;
    std::int16_t PosGesamt = 0;
    std::int16_t AxisSync = 0;
    std::int16_t PosSync = 0;
    std::string RobotLetter;
    // Travels are wider than an axis value: -20000 to 20000 is a travel of 40000.
    std::int32_t GlobalMaxDelta = 0;
    std::int16_t SegmentIndex = 0;
    double Progress = 0;
    std::string PresetName;
    double StepSize = 0;
    std::int16_t CopyMode = 0;
};

struct RobotState {
    Array1<AxisSettings, kAxisCount> Settings;
    kinemo::Pose Pose;
    kinemo::Pose StartPose;
    kinemo::Pose TargetPose;
    std::int32_t MaxDelta = 0;               // travel, 0..65535
    Array1<std::int32_t, kAxisCount> Delta;  // travel, 0..65535
};

// The whole in-memory state of one run. The application owns exactly one and hands it to
// every operation and window by reference.
struct State {
    AppState app;
    std::array<RobotState, kRobotCount> robots{};  // A..F
    kinemo::Info Info;

    RobotState& robot(int number) { return robots[static_cast<std::size_t>(number - 1)]; }
    const RobotState& robot(int number) const {
        return robots[static_cast<std::size_t>(number - 1)];
    }
};

// "A".."F" -> 1..6, exact and upper case only; anything else -> 0.
int robotNumber(std::string_view letter);
// 1..6 -> 'A'..'F'.
char robotLetter(int number);
// The robot named by a letter, or nullptr when the letter names none.
RobotState* robotByLetter(State& s, std::string_view letter);
// Index into Info of robot number r (1..6), axis a (1..10).
constexpr int labelIndex(int r, int a) {
    return 10 * (r - 1) + a;
}

}  // namespace kinemo
