/*
 * Runs the file operations on the shared state. Each call builds a fresh DataFolder from DocPath,
 * so no folder object lives between calls. Reads hand the value in memory to DataFolder along with
 * the request and store what comes back.
 */
#include "store/Store.h"

namespace kinemo::store {

DataFolder dataFolder(const State& s) {
    return DataFolder(s.app.DocPath);
}

void ModEinlesenGesamt(State& s) {
    const Totals t = dataFolder(s).totals({s.app.PosGesamt, s.app.AktuellePos});
    s.app.PosGesamt = t.PosGesamt;
    // A stored current position of 0 is taken as 1.
    s.app.AktuellePos = t.AktuellePos == 0 ? std::int16_t{1} : t.AktuellePos;
}

void ModAuslesenGesamt(State& s) {
    dataFolder(s).setTotals({s.app.PosGesamt, s.app.AktuellePos});
}

void ModEinlesenAllePos(State& s) {
    const DataFolder data = dataFolder(s);
    for (int r = 1; r <= kRobotCount; ++r) {
        Pose& pose = s.robot(r).Pose;
        // Every robot's pose is loaded for the same AktuellePos.
        pose = data.pose(r, s.app.AktuellePos, pose);
    }
}

void ModEinlesenPositionen(State& s) {
    const int r = robotNumber(s.app.RobotLetter);
    // robotNumber gives 0 for a letter that names no robot.
    if (r == 0) return;
    const DataFolder data = dataFolder(s);
    Pose& pose = s.robot(r).Pose;
    // Only CopyMode 1 picks the copy file; any other value uses the position file.
    pose = s.app.CopyMode == 1 ? data.copy(r, pose) : data.pose(r, s.app.AktuellePos, pose);
}

void ModAuslesenPositionen(State& s) {
    const int r = robotNumber(s.app.RobotLetter);
    if (r == 0) return;
    const DataFolder data = dataFolder(s);
    const Pose& pose = s.robot(r).Pose;
    if (s.app.CopyMode == 1)
        data.setCopy(r, pose);
    else
        data.setPose(r, s.app.AktuellePos, pose);
}

void ModEinlesenEinstellung1(State& s) {
    const AllSettings all = dataFolder(s).settings();
    for (int r = 1; r <= kRobotCount; ++r)
        s.robot(r).Settings = all[static_cast<std::size_t>(r - 1)];
}

void ModAuslesenEinstellung1(State& s) {
    AllSettings all;
    for (int r = 1; r <= kRobotCount; ++r)
        all[static_cast<std::size_t>(r - 1)] = s.robot(r).Settings;
    dataFolder(s).setSettings(all);
}

void ModEinlesenInfo(State& s) {
    s.Info = dataFolder(s).labels();
}

void ModAuslesenInfo(State& s) {
    dataFolder(s).setLabels(s.Info);
}

void ModEinlesenRobtyp(State& s) {
    RobotState* robot = robotByLetter(s, s.app.RobotLetter);
    // An unknown letter or preset name leaves the settings as they are.
    if (robot == nullptr || !isPresetKey(s.app.PresetName)) return;
    robot->Settings = dataFolder(s).preset(s.app.PresetName, robot->Settings);
}

std::string presetProblem(const State& s) {
    return dataFolder(s).presetProblem(s.app.PresetName);
}

}  // namespace kinemo::store
