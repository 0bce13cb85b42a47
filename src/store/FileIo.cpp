#include "store/FileIo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "store/Store.h"

namespace kinemo::store {
namespace {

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

// Reads everything from an open descriptor; returns 0 or an errno value.
int readAll(int fd, std::string& out) {
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        if (n == 0) return 0;
        out.append(buf, static_cast<std::size_t>(n));
    }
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

// Reads an opened file whole; a folder in place of the file is refused, since reading a
// directory descriptor would otherwise fail only later or not at all.
std::string readOpened(Fd& f, const std::string& path, const char* doing) {
    struct stat st {};
    if (::fstat(f.fd, &st) != 0) failErrno(path, doing, errno);
    if (S_ISDIR(st.st_mode)) failErrno(path, doing, EISDIR);
    std::string content;
    if (const int err = readAll(f.fd, content)) failErrno(path, doing, err);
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
    const int flags = O_RDONLY | (missing == WhenMissing::CreateEmpty ? O_CREAT : 0);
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
    Fd f(openRetry(path.c_str(), O_RDONLY));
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
    if (hadOld && ::access(target.c_str(), W_OK) != 0) failErrno(path, "geschrieben", errno);

    static std::atomic<unsigned> counter{0};
    std::string tmp;
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        tmp = folder + "/." + nameOf(target) + ".tmp-" + std::to_string(::getpid()) + "-" +
              std::to_string(counter++);
        fd = openRetry(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        // A name left over by an earlier run with the same process id: take the next one.
        if (fd < 0 && (errno != EEXIST || attempt > 100)) failErrno(path, "geschrieben", errno);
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
