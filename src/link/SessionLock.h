#pragma once

// One Kinemo per user session. The running Kinemo holds an exclusive flock on
// "kinemo.lock" in the registrations folder for its whole life; the kernel lets it go when
// the process ends, however it ends, so a lock left by a killed Kinemo never counts. The file
// says who holds it: the decimal process id on line 1 and, once start-up has attached, the
// CAD document's folder on line 2, each line ended by "\n". Other tools read it; keep it so.

#include <string>

namespace kinemo::link {

// folder + "/kinemo.lock".
std::string sessionLockPath(const std::string& folder);

class SessionLock {
public:
    enum class Outcome {
        Taken,  // this process holds the lock now
        Held,   // another process holds it
        Failed  // the folder or the file cannot be used; reason() says why
    };

    // Tries once, without waiting, to take the lock in folder (created 0700 where missing, as
    // the stand-ins create it). Taken: the file holds this process's id alone.
    explicit SessionLock(const std::string& folder);
    ~SessionLock();
    SessionLock(const SessionLock&) = delete;
    SessionLock& operator=(const SessionLock&) = delete;

    Outcome outcome() const { return outcome_; }
    const std::string& path() const { return path_; }
    // Failed: the German reason.
    const std::string& reason() const { return reason_; }

    // Taken only: adds the document folder as line 2. The file is rewritten in place, never
    // replaced, since the lock belongs to the open file. False (and errno) when it failed.
    bool setDocumentFolder(const std::string& folder);

private:
    std::string path_;
    std::string reason_;
    Outcome outcome_ = Outcome::Failed;
    int fd_ = -1;
};

// What a lock file says about its holder; pid 0 when line 1 is not (yet) there.
struct SessionHolder {
    long pid = 0;
    std::string documentFolder;
};
SessionHolder readSessionHolder(const std::string& lockPath);

}  // namespace kinemo::link
