#include "store/Store.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "store/Cp1252.h"
#include "store/FileIo.h"

namespace kinemo {
namespace {

constexpr std::size_t kSettingsValues = 3 * kAxisCount;                    // per robot
constexpr std::size_t kAllSettingsValues = kRobotCount * kSettingsValues;  // 180

// Settings the file does not hold: the texts the settings window starts with.
constexpr AxisSettings kDefaultAxis{720, 1, 10};

// The keys of the robot-type presets; each names its file "<key>.dat".
constexpr std::array<const char*, 10> kPresetKeys = {
    "Amsel", "Bussard", "Condor",  "Dohle_S", "Elster",
    "Falke", "Geier",   "Habicht", "Ibis",    "Sonstiges",
};

bool isPresetKey(const std::string& name) {
    for (const char* key : kPresetKeys) {
        if (name == key) return true;
    }
    return false;
}

void packSettings(const RobotState& r, std::int16_t* out) {
    for (int a = 1; a <= kAxisCount; ++a) {
        *out++ = r.Settings[a].Bereich;
        *out++ = r.Settings[a].ScrKln;
        *out++ = r.Settings[a].ScrGrs;
    }
}

void unpackSettings(const std::int16_t* in, RobotState& r) {
    for (int a = 1; a <= kAxisCount; ++a) {
        r.Settings[a].Bereich = *in++;
        r.Settings[a].ScrKln = *in++;
        r.Settings[a].ScrGrs = *in++;
    }
}

// The file to use for the robot named by RobotLetter, or empty when the letter names none.
std::string singleRobotPath(const State& s) {
    const int r = robotNumber(s.app.RobotLetter);
    if (r == 0) return {};
    return s.app.CopyMode == 1 ? store::copyPath(s, r)
                               : store::positionPath(s, r, s.app.AktuellePos);
}

}  // namespace

namespace store {

std::string dataPath(const State& s, const std::string& relative) {
    return s.app.DocPath + "/data/" + relative;
}

std::string positionPath(const State& s, int robotNumber, std::int16_t pos) {
    const char l = robotLetter(robotNumber);
    return dataPath(s, std::string(1, l) + "/Position" + std::to_string(pos) + ".dat");
}

std::string copyPath(const State& s, int robotNumber) {
    const std::string l(1, robotLetter(robotNumber));
    return dataPath(s, l + "/PositionCopy" + l + ".dat");
}

void decodeInt16s(std::string_view bytes, std::int16_t* out, std::size_t count) {
    for (std::size_t i = 0; i < count && 2 * i + 1 < bytes.size(); ++i) {
        const auto lo = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[2 * i]));
        const auto hi = static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[2 * i + 1]));
        const auto u = static_cast<std::uint16_t>(lo | (hi << 8));
        out[i] = static_cast<std::int16_t>(u >= 0x8000 ? static_cast<int>(u) - 0x10000 : u);
    }
}

void encodeInt16s(std::string& bytes, const std::int16_t* values, std::size_t count) {
    if (bytes.size() < 2 * count) bytes.resize(2 * count);
    for (std::size_t i = 0; i < count; ++i) {
        const auto u = static_cast<std::uint16_t>(values[i]);
        bytes[2 * i] = static_cast<char>(u & 0xFF);
        bytes[2 * i + 1] = static_cast<char>(u >> 8);
    }
}

std::array<std::string, kLabelCount> decodeLabels(std::string_view bytes) {
    const std::string text = fromCp1252(std::string(bytes));
    std::array<std::string, kLabelCount> labels;
    // A line ends at CR LF; a lone LF or CR (a file edited elsewhere) ends it as well.
    std::size_t pos = 0;
    for (auto& label : labels) {
        if (pos >= text.size()) break;
        const std::size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos) {
            label = text.substr(pos);
            break;
        }
        label = text.substr(pos, end - pos);
        pos = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
    return labels;
}

std::string encodeLabels(const std::array<std::string, kLabelCount>& labels) {
    std::string bytes;
    for (std::string label : labels) {
        // One label per line, whatever was typed or pasted into it.
        for (char& c : label) {
            if (c == '\r' || c == '\n') c = ' ';
        }
        bytes += toCp1252(label);
        bytes += "\r\n";
    }
    return bytes;
}

void readInt16s(const std::string& path, std::int16_t* out, std::size_t count) {
    decodeInt16s(readWhole(path, WhenMissing::CreateEmpty), out, count);
}

void writeInt16s(const std::string& path, const std::int16_t* values, std::size_t count) {
    std::string bytes = readExisting(path);
    encodeInt16s(bytes, values, count);
    replaceWhole(path, bytes);
}

std::string presetProblem(const State& s) {
    if (!isPresetKey(s.app.PresetName)) return {};
    const std::string path = dataPath(s, s.app.PresetName + ".dat");
    std::error_code ec;
    const auto status = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(status)) return "Die Datei \"" + path + "\" wurde nicht gefunden.";
    // Only its size, so that the loading that follows is the one read of the file. What is no
    // regular file is left to the loading, which refuses it as it refuses any data file.
    if (!std::filesystem::is_regular_file(status)) return {};
    const auto size = std::filesystem::file_size(path, ec);
    if (ec) return {};
    if (size < 2 * kSettingsValues) {
        return "Die Datei \"" + path + "\" ist zu kurz: Sie hat " + std::to_string(size) +
               " statt " + std::to_string(2 * kSettingsValues) + " Bytes.";
    }
    return {};
}

void ModEinlesenGesamt(State& s) {
    std::int16_t v[2] = {s.app.PosGesamt, s.app.AktuellePos};
    store::readInt16s(store::dataPath(s, "Gesamt.dat"), v, 2);
    s.app.PosGesamt = v[0];
    s.app.AktuellePos = v[1] == 0 ? std::int16_t{1} : v[1];
}

void ModAuslesenGesamt(State& s) {
    const std::int16_t v[2] = {s.app.PosGesamt, s.app.AktuellePos};
    store::writeInt16s(store::dataPath(s, "Gesamt.dat"), v, 2);
}

void ModEinlesenAllePos(State& s) {
    for (int r = 1; r <= kRobotCount; ++r) {
        store::readInt16s(store::positionPath(s, r, s.app.AktuellePos), s.robot(r).Pose.v.data(),
                          kAxisCount);
    }
}

void ModEinlesenPositionen(State& s) {
    const std::string path = singleRobotPath(s);
    if (path.empty()) return;
    store::readInt16s(path, robotByLetter(s, s.app.RobotLetter)->Pose.v.data(), kAxisCount);
}

void ModAuslesenPositionen(State& s) {
    const std::string path = singleRobotPath(s);
    if (path.empty()) return;
    store::writeInt16s(path, robotByLetter(s, s.app.RobotLetter)->Pose.v.data(), kAxisCount);
}

void ModEinlesenEinstellung1(State& s) {
    std::vector<std::int16_t> v;
    v.reserve(kAllSettingsValues);
    for (std::size_t i = 0; i < kAllSettingsValues / 3; ++i) {
        v.insert(v.end(), {kDefaultAxis.Bereich, kDefaultAxis.ScrKln, kDefaultAxis.ScrGrs});
    }
    store::readInt16s(store::dataPath(s, "Einstellen1.dat"), v.data(), v.size());
    for (int r = 1; r <= kRobotCount; ++r) {
        unpackSettings(v.data() + static_cast<std::size_t>(r - 1) * kSettingsValues, s.robot(r));
    }
}

void ModAuslesenEinstellung1(State& s) {
    std::vector<std::int16_t> v(kAllSettingsValues);
    for (int r = 1; r <= kRobotCount; ++r) {
        packSettings(s.robot(r), v.data() + static_cast<std::size_t>(r - 1) * kSettingsValues);
    }
    store::writeInt16s(store::dataPath(s, "Einstellen1.dat"), v.data(), v.size());
}

void ModEinlesenInfo(State& s) {
    const auto labels = store::decodeLabels(
        store::readWhole(store::dataPath(s, "Info.dat"), store::WhenMissing::CreateEmpty));
    for (int i = 1; i <= kLabelCount; ++i) s.Info[i] = labels[static_cast<std::size_t>(i - 1)];
}

void ModAuslesenInfo(State& s) {
    std::array<std::string, kLabelCount> labels;
    for (int i = 1; i <= kLabelCount; ++i) labels[static_cast<std::size_t>(i - 1)] = s.Info[i];
    store::replaceWhole(store::dataPath(s, "Info.dat"), store::encodeLabels(labels));
}

void ModEinlesenRobtyp(State& s) {
    RobotState* robot = robotByLetter(s, s.app.RobotLetter);
    if (robot == nullptr || !isPresetKey(s.app.PresetName)) return;
    // Presets are read only and never created: a missing one is reported, not replaced by an
    // empty stand-in that would hide the fault from then on.
    const std::string bytes =
        store::readWhole(store::dataPath(s, s.app.PresetName + ".dat"), store::WhenMissing::Fail);
    std::int16_t v[kSettingsValues];
    packSettings(*robot, v);
    store::decodeInt16s(bytes, v, kSettingsValues);
    unpackSettings(v, *robot);
}

}  // namespace store
}  // namespace kinemo
