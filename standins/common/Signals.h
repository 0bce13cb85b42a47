#pragma once

#include <QObject>

class QSocketNotifier;

namespace kinemo::standin {

// Turns SIGTERM, SIGINT and SIGHUP into a Qt signal on the main thread (through a socket pair,
// the only thing a signal handler may safely touch), so the socket file is removed on the way
// out. Also ignores SIGPIPE.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);

signals:
    void terminate();

private:
    QSocketNotifier* notifier_ = nullptr;
};

}  // namespace kinemo::standin
