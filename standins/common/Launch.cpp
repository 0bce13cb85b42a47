#include "common/Launch.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <cstdio>

namespace kinemo::standin {

void addJournalOption(QCommandLineParser& options) {
    options.addOption({"journal", "Jede Operation als Zeile an DATEI anhängen.", "DATEI"});
}

// Without --journal this succeeds with no journal open.
bool openJournal(const QCommandLineParser& options, const char* program, Journal& journal) {
    if (!options.isSet("journal") || journal.open(options.value("journal").toStdString()))
        return true;
    std::fprintf(stderr, "%s: Das Journal \"%s\" kann nicht geöffnet werden.\n", program,
                 qPrintable(options.value("journal")));
    return false;
}

bool claim(const char* program, const char* registration, Claim& claim) {
    claim = claimRegistration(registration);
    if (claim.fd >= 0) return true;
    std::fprintf(stderr, "%s: %s\n", program, claim.error.c_str());
    return false;
}

int serve(QCoreApplication& app, Server& server, Claim& claim, TerminationSignals& termination) {
    // onQuit is called on the server's thread, so quit is queued into the application's thread
    // rather than called directly.
    server.onQuit = [] {
        QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit,
                                  Qt::QueuedConnection);
    };
    QObject::connect(&termination, &TerminationSignals::terminate, &app, &QCoreApplication::quit);
    server.start();
    const int rc = app.exec();
    // stop joins the server thread, which closes the clients, before the socket file is removed
    // and the lock is let go.
    server.stop();
    releaseRegistration(claim);
    return rc;
}

}  // namespace kinemo::standin
