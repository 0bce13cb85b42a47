/*
 * Reads and writes the Kinemo data folder of a workcell as a Files value, and tells whether a
 * running Kinemo is using that folder. readFiles and writeFiles both rely on positionsOnDisk,
 * which lists only position files under the names store::DataFolder would give them. A write
 * therefore removes exactly the position files a read would have found. writeFiles checks all
 * folders before it writes anything, writes the positions robot by robot, and writes the totals
 * file last. Each removal syncs the parent folder.
 */
#include "Folder.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>

#include "link/SessionLock.h"
#include "link/SocketPaths.h"
#include "store/DataFolder.h"
#include "store/FileIo.h"

namespace kinemo::daten {
namespace fs = std::filesystem;
namespace {

std::optional<std::string> readIfThere(const std::string& path) {
    struct stat st {};
    // Only a name that does not exist at all counts as absent. lstat does not follow symlinks, so
    // a dangling link is handed to readWhole with WhenMissing::Fail like any other present entry.
    if (::lstat(path.c_str(), &st) != 0 && errno == ENOENT) return std::nullopt;
    return store::readWhole(path, store::WhenMissing::Fail);
}

// The position number a file name "Position<n>.dat" may stand for.
std::optional<std::int16_t> positionNumber(const std::string& name) {
    // At least one character must stand between the prefix and the suffix.
    constexpr std::string_view prefix = "Position", suffix = ".dat";
    if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix))
        return std::nullopt;
    const std::string digits =
        name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    try {
        std::size_t used = 0;
        // std::stol skips leading whitespace and accepts a sign, so names such as Position007.dat
        // or Position+7.dat also yield 7. positionsOnDisk keeps only names that match the path
        // DataFolder builds for that number.
        const long n = std::stol(digits, &used);
        if (used != digits.size() || n < -32768 || n > 32767) return std::nullopt;
        return static_cast<std::int16_t>(n);
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Position numbers of robot r's files in the data folder: the names the data folder gives
// them, nothing else that lies there. A missing folder holds none; one that cannot be read is
// an error, not an empty robot.
std::set<std::int16_t> positionsOnDisk(const store::DataFolder& data, int r) {
    std::set<std::int16_t> found;
    const std::string folder = data.robotFolder(r);
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    // ec is set by the constructor or by increment; any error ends the loop, and only a missing
    // folder is taken as holding no positions.
    for (const fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
        if (const auto n = positionNumber(it->path().filename().string());
            n && data.positionPath(r, *n) == it->path().string())
            found.insert(*n);
    }
    if (ec && ec != std::errc::no_such_file_or_directory)
        throw FileError("Der Ordner \"" + folder +
                        "\" kann nicht gelesen werden: " + store::causeText(ec.value()) + ".");
    return found;
}

// Syncing the folder makes an unlink inside it persist; a folder that cannot be opened is skipped
// without an error.
void syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

void remove(const std::string& path) {
    // A file that is already absent is not an error.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
        throw FileError("Die Datei \"" + path +
                        "\" kann nicht entfernt werden: " + store::causeText(errno) + ".");
    syncFolder(fs::path(path).parent_path().string());
}

void makeFolder(const std::string& path) {
    // An existing entry is accepted here; writeFiles checks beforehand that it is a folder. The
    // umask reduces the mode.
    if (::mkdir(path.c_str(), 0777) != 0 && errno != EEXIST)
        throw FileError("Der Ordner \"" + path +
                        "\" kann nicht angelegt werden: " + store::causeText(errno) + ".");
}

void put(const std::string& path, const std::optional<std::string>& content) {
    if (content) {
        store::replaceWhole(path, *content);
    } else {
        remove(path);
    }
}

}  // namespace

namespace {
// A DataFolder with an empty workcell, used only to derive file names relative to its data folder.
const store::DataFolder kNowhere("");
std::string belowData(const std::string& path) {
    return fs::relative(path, kNowhere.folder()).string();
}
}  // namespace

std::string positionName(int robot, std::int16_t pos) {
    return belowData(kNowhere.positionPath(robot, pos));
}
std::string totalsName() {
    return belowData(kNowhere.totalsPath());
}
std::string settingsName() {
    return belowData(kNowhere.settingsPath());
}
std::string labelsName() {
    return belowData(kNowhere.labelsPath());
}

Files readFiles(const std::string& workcell) {
    const store::DataFolder data(workcell);
    // A missing data folder is an error, unlike a missing robot folder.
    if (!fs::is_directory(data.folder()))
        throw FileError("Der Ordner \"" + data.folder() +
                        "\" fehlt; ORDNER ist der Ordner, der \"data\" enthält.");
    Files f;
    f.totals = readIfThere(data.totalsPath());
    f.settings = readIfThere(data.settingsPath());
    f.labels = readIfThere(data.labelsPath());
    for (int r = 1; r <= kRobotCount; ++r) {
        // Recorded so that a missing robot folder can be told apart from an empty one;
        // positionsOnDisk returns no positions for it.
        if (!fs::is_directory(data.robotFolder(r))) f.missingRobotFolders.insert(r);
        for (const std::int16_t pos : positionsOnDisk(data, r))
            f.positions[pos][static_cast<std::size_t>(r - 1)] =
                readIfThere(data.positionPath(r, pos));
    }
    return f;
}

void writeFiles(const std::string& workcell, const Files& files) {
    const store::DataFolder data(workcell);
    // Refused before the first write, so that a file in a folder's place leaves no half import.
    std::vector<std::string> folders{data.folder()};
    for (int r = 1; r <= kRobotCount; ++r) folders.push_back(data.robotFolder(r));
    for (const std::string& folder : folders) {
        std::error_code ec;
        // fs::is_directory follows symlinks, so a link to a folder passes; anything else that
        // exists at the place, including a dangling link, is refused.
        if (fs::exists(fs::symlink_status(folder, ec)) && !fs::is_directory(folder, ec))
            throw FileError("An der Stelle des Ordners \"" + folder +
                            "\" steht eine Datei; es wurde nichts geschrieben.");
    }
    makeFolder(data.folder());
    for (int r = 1; r <= kRobotCount; ++r) makeFolder(data.robotFolder(r));

    for (int r = 1; r <= kRobotCount; ++r) {
        // Starts with the files already present for this robot. Each position written is erased
        // from the set, and everything left is removed afterwards, including positions this robot
        // has no content for.
        std::set<std::int16_t> stale = positionsOnDisk(data, r);
        for (const auto& [pos, robots] : files.positions) {
            const auto& content = robots[static_cast<std::size_t>(r - 1)];
            if (content) {
                store::replaceWhole(data.positionPath(r, pos), *content);
                stale.erase(pos);
            }
        }
        for (const std::int16_t pos : stale) remove(data.positionPath(r, pos));
    }
    put(data.settingsPath(), files.settings);
    put(data.labelsPath(), files.labels);
    // Last, so that a Kinemo started meanwhile never sees more positions than are written.
    put(data.totalsPath(), files.totals);
}

// Returns an empty string when the import may go ahead, otherwise a German message for the user.
std::string kinemoAtWork(const std::string& workcell) {
    // The running Kinemo holds an exclusive flock on its session lock for its whole life and
    // names its process and, once attached, its document folder in it.
    const std::string lockPath = link::sessionLockPath(link::runtimeFolder());
    // O_NONBLOCK keeps the open from waiting; any failure to open counts as no Kinemo at work.
    const int fd = ::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return {};
    // A shared lock fails with EWOULDBLOCK only while another process holds the exclusive one; a
    // shared lock granted here is released by the close.
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    if (!held) return {};
    const link::SessionHolder holder = link::readSessionHolder(lockPath);
    const std::string pid = holder.pid > 0 ? std::to_string(holder.pid) : "?";
    if (holder.documentFolder.empty())
        return "Kinemo (Prozess " + pid +
               ") startet gerade und hat seinen Ordner noch nicht genannt; versuchen Sie es in "
               "einem Augenblick noch einmal.";
    std::error_code ours, theirs;
    const auto workcellPath = fs::weakly_canonical(workcell, ours);
    const auto holderPath = fs::weakly_canonical(holder.documentFolder, theirs);
    // The folders are compared after weakly_canonical; if either cannot be resolved, or the two
    // differ, nothing is reported.
    if (ours || theirs || workcellPath != holderPath) return {};
    return "Kinemo (Prozess " + pid + ") arbeitet gerade mit \"" + workcellPath.string() +
           "\"; beenden Sie Kinemo, bevor Sie ein Programm dorthin importieren.";
}

}  // namespace kinemo::daten
