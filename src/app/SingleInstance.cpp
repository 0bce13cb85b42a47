/*
 * Lets a second start bring the running Kinemo forward through a local socket beside the session
 * lock. The running one builds RaiseRequests, which replaces any old socket file and calls raise
 * for each connection. A second start runs secondStart: it connects through askToRaise, reads the
 * lock's holder for the message, tells the user and returns kAlreadyRunning.
 */
#include "app/SingleInstance.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLocalServer>
#include <QLocalSocket>
#include <QMessageBox>
#include <QThread>
#include <cstdio>

namespace kinemo::app {

std::string raiseSocketPath(const std::string& folder) {
    return folder + "/kinemo.raise";
}

RaiseRequests::RaiseRequests(const std::string& folder, std::function<void()> raise)
    : server_(new QLocalServer(this)), raise_(std::move(raise)) {
    const QString path = QString::fromStdString(raiseSocketPath(folder));
    // Only the same user may connect.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // Clears a socket file left at the path, which would otherwise make listen fail.
    QLocalServer::removeServer(path);
    if (!server_->listen(path)) {
        std::fprintf(stderr,
                     "Kinemo: \"%s\" kann nicht geöffnet werden (%s); ein zweiter Start "
                     "kann dieses Kinemo nicht nach vorn holen.\n",
                     qPrintable(path), qPrintable(server_->errorString()));
        // The object stays without listening: no raise ever runs, and listening() reports false.
        return;
    }
    connect(server_, &QLocalServer::newConnection, this, [this] {
        // Drains every queued connection. A connection carries no data, so each one is simply one
        // raise, and two quick second starts raise twice.
        while (QLocalSocket* peer = server_->nextPendingConnection()) {
            peer->disconnectFromServer();
            peer->deleteLater();
            raise_();
        }
    });
}

bool RaiseRequests::listening() const {
    return server_->isListening();
}

bool askToRaise(const std::string& folder) {
    const QString path = QString::fromStdString(raiseSocketPath(folder));
    QElapsedTimer since;
    since.start();
    // Each try waits up to 500 ms to connect, then 100 ms between tries, until 2000 ms have
    // passed. A server that appears after 300 ms is found on about the fourth try.
    do {
        QLocalSocket socket;
        socket.connectToServer(path);
        if (socket.waitForConnected(500)) {
            socket.disconnectFromServer();
            return true;
        }
        // Not listening yet: the running one has just taken the lock.
        const QLocalSocket::LocalSocketError error = socket.error();
        // Only a missing or refusing server is worth waiting for; any other error ends the tries
        // at once.
        if (error != QLocalSocket::ServerNotFoundError &&
            error != QLocalSocket::ConnectionRefusedError)
            return false;
        QThread::msleep(100);
    } while (since.elapsed() < 2000);
    return false;
}

std::string alreadyRunningMessage(const link::SessionHolder& holder, bool raised) {
    std::string text = "Kinemo läuft bereits";
    // The folder and the process appear only where the lock named them; an empty folder, or a pid
    // of zero or less, is left out.
    if (!holder.documentFolder.empty())
        text += " mit der Roboterzelle \"" + holder.documentFolder + "\"";
    if (holder.pid > 0) text += " (Prozess " + std::to_string(holder.pid) + ")";
    text += raised ? ". Sein Fenster ist jetzt vorn." : ".";
    text +=
        " Zwei Kinemo würden dieselben Zellen und Dateien überschreiben; dieser zweite Start "
        "endet, ohne etwas zu ändern.";
    return text;
}

int secondStart(const std::string& folder) {
    const bool raised = askToRaise(folder);
    const std::string message =
        alreadyRunningMessage(link::readSessionHolder(link::sessionLockPath(folder)), raised);
    std::fprintf(stderr, "Kinemo: %s\n", message.c_str());
    // Without a screen nobody could close the box.
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal")) {
        QMessageBox box(QMessageBox::Information, QStringLiteral("Kinemo"),
                        QString::fromStdString(message), QMessageBox::Ok);
        // Above the running Kinemo's windows, which stay on top.
        box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
        box.exec();
    }
    // main ends with this status, so a script can tell a second start from a failure.
    return kAlreadyRunning;
}

}  // namespace kinemo::app
