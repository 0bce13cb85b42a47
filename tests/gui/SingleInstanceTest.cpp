/*
 * Tests the single-instance mechanism. A RaiseRequests listener bound to a folder counts the raise
 * requests it receives through its callback. askToRaise, as a second start would call it, reports
 * whether anyone listened. alreadyRunningMessage builds the text shown to the user. Each test gets
 * its own scratch folder under /tmp, and processUntil pumps the Qt event loop so the listener can
 * take requests in and run its callback.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <filesystem>

#include "app/SingleInstance.h"

namespace kinemo::guitest {
namespace {

namespace fs = std::filesystem;

struct Folder {
    Folder() {
        // mkdtemp rewrites the six X's in place, so the pattern has to be a writable array; path
        // copies the result before the array goes out of scope.
        char pattern[] = "/tmp/kinemo-raise-XXXXXX";
        path = ::mkdtemp(pattern);
    }
    // remove_all also deletes the socket file, so no test sees another test's leftovers.
    ~Folder() { fs::remove_all(path); }
    std::string path;
};

// Runs the event loop until the condition holds; false when it did not within ten seconds.
template <class Condition>
bool processUntil(Condition condition) {
    // Ten seconds, given in milliseconds.
    QDeadlineTimer deadline(10000);
    while (!condition()) {
        if (deadline.hasExpired()) return false;
        // Each round handles pending events for at most 50 ms before the condition and the
        // deadline are checked again.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    return true;
}

TEST(SingleInstance, ASecondStartBringsTheRunningOneForward) {
    Folder folder;
    // A socket file left by a killed Kinemo is taken over, not a reason to stay deaf.
    {
        // bind creates the socket file, and closing the descriptor without unlinking leaves that
        // file behind with nobody listening.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = app::raiseSocketPath(folder.path);
        // One byte is held back; the zero-initialised address supplies the terminating zero.
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ::close(fd);
    }
    int raised = 0;
    // The listener is created over the stale file, and listening() shows that it took the path
    // over.
    app::RaiseRequests requests(folder.path, [&] { ++raised; });
    ASSERT_TRUE(requests.listening());

    EXPECT_TRUE(app::askToRaise(folder.path));
    EXPECT_TRUE(processUntil([&] { return raised == 1; }));
    // A second request after the first is counted as well, so the listener keeps accepting after
    // its first connection.
    EXPECT_TRUE(app::askToRaise(folder.path));
    EXPECT_TRUE(processUntil([&] { return raised == 2; }));
}

TEST(SingleInstance, NobodyListeningIsNoRaise) {
    Folder folder;
    // The folder is empty, so there is no socket to connect to and no raise is reported.
    EXPECT_FALSE(app::askToRaise(folder.path));
}

TEST(SingleInstance, TheMessageNamesTheRunningWorkcellWhereItIsKnown) {
    const std::string rest =
        " Zwei Kinemo würden dieselben Zellen und Dateien überschreiben; dieser zweite Start "
        "endet, ohne etwas zu ändern.";
    const struct {
        link::SessionHolder holder;
        bool raised;
        std::string text;
    } cases[] = {
        {{4711, "/home/anna/Zelle"},
         true,
         "Kinemo läuft bereits mit der Roboterzelle \"/home/anna/Zelle\" (Prozess 4711). Sein "
         "Fenster ist jetzt vorn." +
             rest},
        {{4711, ""},
         true,
         "Kinemo läuft bereits (Prozess 4711). Sein Fenster ist jetzt vorn." + rest},
        {{0, ""}, false, "Kinemo läuft bereits." + rest},
    };
    // The three cases drop details step by step: process and folder known and raised, then only
    // the process, then process 0 with no raise, which gives the shortest text.
    for (const auto& c : cases) EXPECT_EQ(app::alreadyRunningMessage(c.holder, c.raised), c.text);
}

}  // namespace
}  // namespace kinemo::guitest
