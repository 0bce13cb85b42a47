#pragma once

// One Kinemo per user session: the running one holds the session lock (link/SessionLock) and
// listens beside it for a second start, which asks it to come forward and then ends without
// touching a cell or a file.

#include <QObject>
#include <functional>
#include <string>

#include "link/SessionLock.h"

class QLocalServer;

namespace kinemo::app {

// folder + "/kinemo.raise": where the running Kinemo listens.
std::string raiseSocketPath(const std::string& folder);

// The running Kinemo's side: each connection on the socket runs raise. Only the lock's holder
// listens, so a socket file left by a killed Kinemo is replaced.
class RaiseRequests : public QObject {
public:
    RaiseRequests(const std::string& folder, std::function<void()> raise);
    bool listening() const;

private:
    QLocalServer* server_;
    std::function<void()> raise_;
};

// The second start's side: asks the running Kinemo to come forward. It may be starting right
// now and not yet listen, so this tries for up to two seconds. False when nobody answered.
bool askToRaise(const std::string& folder);

// "Kinemo läuft bereits …", naming the running one's workcell and process where known.
std::string alreadyRunningMessage(const link::SessionHolder& holder, bool raised);

// What main does when the lock is held: asks the running one forward, tells the user (standard
// error, and a message box where there is a screen) and gives the status to end with.
int secondStart(const std::string& folder);

// The exit status of a second start that ended because Kinemo runs already.
constexpr int kAlreadyRunning = 3;

}  // namespace kinemo::app
