#include "store/FileIo.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string_view>
#include <unordered_map>


namespace kinemo::store {
namespace {

constexpr const char* kNotRegular = "sie ist keine gewöhnliche Datei";

std::string tooLarge() {
    return "sie ist mit mehr als " + std::to_string(kMaxDataFileBytes) +
           " Bytes zu groß für eine Datendatei";
}

[[noreturn]] void fail(const std::string& path, const char* doing, const std::string& cause) {
    throw FileError("Die Datei \"" + path + "\" kann nicht " + doing + " werden: " + cause + ".");
}

[[noreturn]] void failErrno(const std::string& path, const char* doing, int err) {
    fail(path, doing, causeText(err));
}

// Closes on scope exit; close errors matter only after writing and are checked there.
struct Fd {
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
    int release() {
        const int f = fd;
        fd = -1;
        return f;
    }
};

int openRetry(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path, flags | O_CLOEXEC, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// Reads at most limit + 1 bytes from an open descriptor, so a file beyond the limit shows
// without being read whole; returns 0 or an errno value.
int readAll(int fd, std::string& out, std::size_t limit) {
    char buf[4096];
    while (out.size() <= limit) {
        const std::size_t want = std::min(sizeof buf, limit + 1 - out.size());
        const ssize_t n = ::read(fd, buf, want);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return 0;
        out.append(buf, static_cast<std::size_t>(n));
    }
    return 0;
}

int writeAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        done += static_cast<std::size_t>(n);
    }
    return 0;
}

std::string folderOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string nameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Temporary files are ".<name>.tmp-<pid>-<random hex>". The random part keeps names apart
// when process ids recur; the process id tells whether the writer may still be at work.
constexpr std::string_view kTmpMarker = ".tmp-";
constexpr time_t kLeftoverAgeSeconds = 60;

std::uint64_t randomTag() {
    std::uint64_t v = 0;
    if (::getrandom(&v, sizeof v, GRND_NONBLOCK) == static_cast<ssize_t>(sizeof v)) return v;
    // No entropy yet (early boot): time and a counter still differ between attempts.
    static std::atomic<std::uint64_t> counter{0};
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    return static_cast<std::uint64_t>(now) * 0x9E3779B97F4A7C15ULL + counter++;
}

std::string temporaryName(const std::string& name) {
    char tag[17];
    std::snprintf(tag, sizeof tag, "%016llx", static_cast<unsigned long long>(randomTag()));
    return "." + name + std::string(kTmpMarker) + std::to_string(::getpid()) + "-" + tag;
}

// The writer's process id when entry is one of our temporary files (also those of the
// earlier "<pid>-<counter>" form), 0 when it is none.
pid_t temporaryOwner(std::string_view entry) {
    const auto marker = entry.rfind(kTmpMarker);
    if (entry.size() < 2 || entry.front() != '.' || marker == std::string_view::npos || marker < 2)
        return 0;
    const std::string_view rest = entry.substr(marker + kTmpMarker.size());
    const auto dash = rest.find('-');
    if (dash == 0 || dash == std::string_view::npos || dash + 1 == rest.size()) return 0;
    long long pid = 0;
    for (const char c : rest.substr(0, dash)) {
        if (c < '0' || c > '9' || pid > 1'000'000'000) return 0;
        pid = pid * 10 + (c - '0');
    }
    for (const char c : rest.substr(dash + 1))
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return 0;
    return static_cast<pid_t>(pid);
}

// True when folder has not been looked through for leftovers by this process in the last
// minute. Leftovers of earlier runs go at the first write; looking through a folder of some
// hundred position files on every save would cost more than the save itself without a sync.
bool sweepDue(const std::string& folder) {
    static std::mutex mutex;
    static std::unordered_map<std::string, std::chrono::steady_clock::time_point> lastSweep;
    static pid_t owner = 0;
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(mutex);
    // A forked child is a writer of its own and starts with nothing looked through.
    if (owner != ::getpid()) {
        owner = ::getpid();
        lastSweep.clear();
    }
    const auto it = lastSweep.find(folder);
    if (it != lastSweep.end() && now - it->second < std::chrono::seconds(kLeftoverAgeSeconds))
        return false;
    lastSweep[folder] = now;
    return true;
}

// Removes temporary files of killed writers from folder: those whose process is gone and
// those older than a minute (the process id may have been given to another process since).
// A writer at work is never older than that.
void removeLeftovers(const std::string& folder) {
    if (!sweepDue(folder)) return;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return;
    const time_t now = ::time(nullptr);
    const pid_t self = ::getpid();
    while (const dirent* e = ::readdir(dir)) {
        const pid_t pid = temporaryOwner(e->d_name);
        if (pid == 0) continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 ||
            !S_ISREG(st.st_mode))
            continue;
        const bool gone = pid != self && ::kill(pid, 0) != 0 && errno == ESRCH;
        if (gone || now - st.st_mtime > kLeftoverAgeSeconds) ::unlinkat(::dirfd(dir), e->d_name, 0);
    }
    ::closedir(dir);
}

// Reads an opened file whole. Only a regular file is read: a named pipe or a device in its
// place would block or never end, and a folder would fail only later or not at all.
std::string readOpened(Fd& f, const std::string& path, const char* doing) {
    struct stat st {};
    if (::fstat(f.fd, &st) != 0) failErrno(path, doing, errno);
    if (S_ISDIR(st.st_mode)) failErrno(path, doing, EISDIR);
    if (!S_ISREG(st.st_mode)) fail(path, doing, kNotRegular);
    std::string content;
    if (const int err = readAll(f.fd, content, kMaxDataFileBytes)) failErrno(path, doing, err);
    if (content.size() > kMaxDataFileBytes) fail(path, doing, tooLarge());
    return content;
}

}  // namespace

std::string causeText(int err) {
    switch (err) {
        case ENOENT:
            return "Ordner fehlt";
        case EACCES:
        case EPERM:
            return "keine Berechtigung";
        case EISDIR:
            return "an ihrer Stelle steht ein Ordner";
        case ENOTDIR:
            return "ein Teil des Pfades ist kein Ordner";
        case EROFS:
            return "Datenträger ist schreibgeschützt";
        case ENOSPC:
            return "kein Speicherplatz mehr frei";
#ifdef EDQUOT
        case EDQUOT:
            return "Speicherkontingent erschöpft";
#endif
        case EIO:
            return "Ein-/Ausgabefehler";
        case EFBIG:
            return "Datei zu groß";
        case ENAMETOOLONG:
            return "Pfad zu lang";
        case ELOOP:
            return "zu viele symbolische Verknüpfungen";
        case EMFILE:
        case ENFILE:
            return "zu viele offene Dateien";
        case EBUSY:
        case ETXTBSY:
            return "Datei ist belegt";
        default:
            return "Systemfehler " + std::to_string(err) + " (" + std::strerror(err) + ")";
    }
}

std::string readWhole(const std::string& path, WhenMissing missing) {
    // Never blocking: opening a named pipe for reading would wait for a writer.
    const int flags =
        O_RDONLY | O_NONBLOCK | O_NOCTTY | (missing == WhenMissing::CreateEmpty ? O_CREAT : 0);
    Fd f(openRetry(path.c_str(), flags, 0666));
    if (f.fd < 0) {
        const int err = errno;
        if (err == ENOENT && missing == WhenMissing::Fail) {
            struct stat st {};
            const bool folderThere = ::stat(folderOf(path).c_str(), &st) == 0;
            fail(path, "gelesen", folderThere ? "Datei fehlt" : "Ordner fehlt");
        }
        failErrno(path, "gelesen", err);
    }
    return readOpened(f, path, "gelesen");
}

std::string readExisting(const std::string& path) {
    Fd f(openRetry(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY));
    if (f.fd < 0) {
        const int err = errno;
        if (err == ENOENT) return {};
        failErrno(path, "geschrieben", err);
    }
    return readOpened(f, path, "geschrieben");
}

void replaceWhole(const std::string& path, const std::string& content) {
    // A data file that is a symbolic link is replaced where it points, and stays a link.
    std::string target = path;
    struct stat link {};
    if (::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        if (char* real = ::realpath(path.c_str(), nullptr)) {
            target = real;
            std::free(real);
        }
    }
    const std::string folder = folderOf(target);

    // Keep the permissions of the file being replaced; a new file gets the usual 0666 & ~umask.
    // A write-protected file stays protected, as it would against writing in place.
    struct stat old {};
    const bool hadOld = ::stat(target.c_str(), &old) == 0;
    if (hadOld && S_ISDIR(old.st_mode)) failErrno(path, "geschrieben", EISDIR);
    // A pipe or a device would be replaced by a regular file: not ours to do.
    if (hadOld && !S_ISREG(old.st_mode)) fail(path, "geschrieben", kNotRegular);
    if (hadOld && ::access(target.c_str(), W_OK) != 0) failErrno(path, "geschrieben", errno);

    removeLeftovers(folder);
    std::string tmp;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        tmp = folder + "/" + temporaryName(nameOf(target));
        fd = openRetry(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd < 0 && (errno != EEXIST || attempt >= 16)) failErrno(path, "geschrieben", errno);
    }
    Fd f(fd);

    auto discard = [&](int err) {
        ::unlink(tmp.c_str());
        failErrno(path, "geschrieben", err);
    };
    if (hadOld && ::fchmod(f.fd, old.st_mode & 07777) != 0 && errno != EPERM) discard(errno);
    if (const int err = writeAll(f.fd, content)) discard(err);
    if (::fsync(f.fd) != 0) discard(errno);
    if (::close(f.release()) != 0) discard(errno);
    if (::rename(tmp.c_str(), target.c_str()) != 0) discard(errno);

    // Make the rename itself durable. File systems that cannot sync a folder say EINVAL.
    Fd dir(openRetry(folder.c_str(), O_RDONLY | O_DIRECTORY));
    if (dir.fd >= 0 && ::fsync(dir.fd) != 0 && errno != EINVAL) {
        failErrno(path, "geschrieben", errno);
    }
}

}  // namespace kinemo::store
