#pragma once

// What both stand-in programs do around their own parts: the journal option, the claim of the
// registration, and serving until quit, a termination signal or the last window closed.

#include "common/Journal.h"
#include "common/Registration.h"
#include "common/Server.h"
#include "common/Signals.h"

class QCoreApplication;
class QCommandLineParser;

namespace kinemo::standin {

void addJournalOption(QCommandLineParser& options);

// Opens the journal named by --journal, if any. On failure prints the German reason, prefixed
// with program, and returns false.
bool openJournal(const QCommandLineParser& options, const char* program, Journal& journal);

// Claims the registration. On failure prints the German reason and returns false. Create the
// TerminationSignals before: a signal in between would leave the socket behind.
bool claim(const char* program, const char* registration, Claim& claim);

// Starts the server and runs the event loop until quit, a termination signal or the last window
// closed; then stops the server and removes the registration. Returns the loop's exit code.
int serve(QCoreApplication& app, Server& server, Claim& claim, TerminationSignals& termination);

}  // namespace kinemo::standin
