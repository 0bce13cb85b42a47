/*
 * Builds every data-file path from the document folder and converts each file's bytes to and from
 * the in-memory types through the FileIo and Formats helpers. Reads begin from defaults or held
 * values, and the file overwrites them as far as it reaches, so a short or new file leaves the
 * rest as given. Settings travel as one flat run of 180 16-bit values, robot by robot, which pack
 * and unpack convert.
 */
#include "store/DataFolder.h"

#include <filesystem>
#include <utility>

#include "state/Failure.h"
#include "store/FileIo.h"
#include "store/Formats.h"

namespace kinemo::store {
namespace {

constexpr std::size_t kPresetValues = 3 * kAxisCount;                 // one robot
constexpr std::size_t kSettingsValues = kRobotCount * kPresetValues;  // 180

// Writes thirty values starting at out: range, small step and large step for axis 1, then for axis
// 2 and so on. out must have room for all thirty.
void pack(const RobotSettings& settings, std::int16_t* out) {
    for (int a = 1; a <= kAxisCount; ++a) {
        *out++ = settings[a].Bereich;
        *out++ = settings[a].ScrKln;
        *out++ = settings[a].ScrGrs;
    }
}

// The inverse of pack over the same thirty values.
RobotSettings unpack(const std::int16_t* in) {
    RobotSettings settings;
    for (int a = 1; a <= kAxisCount; ++a) {
        settings[a].Bereich = *in++;
        settings[a].ScrKln = *in++;
        settings[a].ScrGrs = *in++;
    }
    return settings;
}

std::string letter(int robot) {
    return std::string(1, robotLetter(robot));
}

}  // namespace

// Compares against every key character by character, so "amsel" or "Amsel.dat" is no key.
bool isPresetKey(std::string_view key) {
    for (const Preset& p : kPresets)
        if (key == p.key) return true;
    return false;
}

DataFolder::DataFolder(std::string documentFolder) : doc_(std::move(documentFolder)) {}

std::string DataFolder::folder() const {
    return doc_ + "/data";
}

std::string DataFolder::robotFolder(int robot) const {
    return folder() + "/" + letter(robot);
}

std::string DataFolder::totalsPath() const {
    return folder() + "/Gesamt.dat";
}

std::string DataFolder::positionPath(int robot, std::int16_t position) const {
    return robotFolder(robot) + "/Position" + std::to_string(position) + ".dat";
}

std::string DataFolder::copyPath(int robot) const {
    return robotFolder(robot) + "/PositionCopy" + letter(robot) + ".dat";
}

std::string DataFolder::settingsPath() const {
    return folder() + "/Einstellen1.dat";
}

std::string DataFolder::labelsPath() const {
    return folder() + "/Info.dat";
}

std::string DataFolder::presetPath(std::string_view key) const {
    // Only the ten keys: a name from elsewhere must not lead out of the data folder.
    if (!isPresetKey(key))
        throw Failure("\"" + std::string(key) + "\" ist keine der zehn Voreinstellungen.");
    return folder() + "/" + std::string(key) + ".dat";
}

// Checks seven folders, data first and then A..F. A path that exists but is no folder, or that
// cannot be checked, counts as missing, because is_directory reports false with the error left in
// ec.
std::vector<std::string> DataFolder::missingFolders() const {
    std::vector<std::string> missing;
    std::vector<std::string> folders{folder()};
    for (int r = 1; r <= kRobotCount; ++r) folders.push_back(robotFolder(r));
    for (const std::string& f : folders) {
        std::error_code ec;
        if (!std::filesystem::is_directory(f, ec)) missing.push_back(f);
    }
    return missing;
}

Totals DataFolder::totals(Totals held) const {
    // The held values form the starting buffer in file order, the count of positions first and
    // then the current one, so whatever the file lacks keeps its held value.
    std::int16_t v[2] = {held.PosGesamt, held.AktuellePos};
    readInt16s(totalsPath(), v, 2);
    return {v[0], v[1]};
}

void DataFolder::setTotals(const Totals& totals) const {
    const std::int16_t v[2] = {totals.PosGesamt, totals.AktuellePos};
    writeInt16s(totalsPath(), v, 2);
}

Pose DataFolder::pose(int robot, std::int16_t position, const Pose& held) const {
    Pose pose = held;
    readInt16s(positionPath(robot, position), pose.v.data(), pose.v.size());
    return pose;
}

void DataFolder::setPose(int robot, std::int16_t position, const Pose& pose) const {
    writeInt16s(positionPath(robot, position), pose.v.data(), pose.v.size());
}

Pose DataFolder::copy(int robot, const Pose& held) const {
    Pose pose = held;
    readInt16s(copyPath(robot), pose.v.data(), pose.v.size());
    return pose;
}

void DataFolder::setCopy(int robot, const Pose& pose) const {
    writeInt16s(copyPath(robot), pose.v.data(), pose.v.size());
}

AllSettings DataFolder::settings() const {
    // All 180 values are filled with the defaults before reading. A 100-byte file therefore sets
    // the first 50 values (all of robot A and 20 of robot B), and the rest stay 720, 1, 10.
    std::int16_t v[kSettingsValues];
    RobotSettings defaults;
    for (AxisSettings& a : defaults) a = kDefaultAxisSettings;
    for (std::size_t r = 0; r < kRobotCount; ++r) pack(defaults, v + r * kPresetValues);
    readInt16s(settingsPath(), v, kSettingsValues);
    AllSettings all;
    for (std::size_t r = 0; r < kRobotCount; ++r) all[r] = unpack(v + r * kPresetValues);
    return all;
}

void DataFolder::setSettings(const AllSettings& settings) const {
    std::int16_t v[kSettingsValues];
    for (std::size_t r = 0; r < kRobotCount; ++r) pack(settings[r], v + r * kPresetValues);
    writeInt16s(settingsPath(), v, kSettingsValues);
}

Info DataFolder::labels() const {
    Info labels;
    // A missing label file is created empty, so the first read in a new data folder yields sixty
    // empty labels.
    labels.v = decodeLabels(readWhole(labelsPath(), WhenMissing::CreateEmpty));
    return labels;
}

void DataFolder::setLabels(const Info& labels) const {
    replaceWhole(labelsPath(), encodeLabels(labels.v));
}

RobotSettings DataFolder::preset(std::string_view key, const RobotSettings& held) const {
    // Unlike the other reads, this file must already exist. held is packed first so that a short
    // file keeps the held values past its end.
    const std::string bytes = readWhole(presetPath(key), WhenMissing::Fail);
    std::int16_t v[kPresetValues];
    pack(held, v);
    decodeInt16s(bytes, v, kPresetValues);
    return unpack(v);
}

std::string DataFolder::presetProblem(std::string_view key) const {
    // A non-key returns empty here rather than reaching presetPath, which would throw Failure for
    // it.
    if (!isPresetKey(key)) return {};
    const std::string path = presetPath(key);
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    // status with an error code reports a path it cannot look at as not existing, so that case is
    // also called not found.
    if (!std::filesystem::exists(status)) return "Die Datei \"" + path + "\" wurde nicht gefunden.";
    // Only its size, so that the loading that follows is the one read of the file. What is no
    // regular file is left to the loading, which refuses it as it refuses any data file.
    if (!std::filesystem::is_regular_file(status)) return {};
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return {};
    // A whole preset needs 60 bytes, two per value. A size that cannot be read was already left to
    // the loading to report.
    if (size < 2 * kPresetValues) {
        return "Die Datei \"" + path + "\" ist zu kurz: Sie hat " + std::to_string(size) +
               " statt " + std::to_string(2 * kPresetValues) + " Bytes.";
    }
    return {};
}

}  // namespace kinemo::store
