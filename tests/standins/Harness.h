#pragma once

// Runs the stand-in applications as real processes, offscreen, each test in a private
// registrations folder, and talks to them through raw sockets where a test needs the bytes.

#include <sys/types.h>

#include <chrono>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace kinemo::standin::test {

using namespace std::chrono_literals;

// A temporary folder that serves as XDG_RUNTIME_DIR for the test and its children.
class RuntimeDir {
public:
    RuntimeDir();
    ~RuntimeDir();
    const std::string& path() const { return path_; }
    std::string registrations() const { return path_ + "/kinemo"; }
    std::string socket(const std::string& registration) const {
        return registrations() + "/" + registration;
    }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

class Process {
public:
    // Starts binary with args; its stderr goes to a file in dir.
    Process(const RuntimeDir& dir, const std::string& binary, std::vector<std::string> args);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    pid_t pid() const { return pid_; }
    void signal(int sig) const;
    // SIGSTOP, returning once every thread has stopped.
    void pause();
    // Exit status once ended within the wait, nullopt otherwise (still running).
    std::optional<int> waitExit(std::chrono::milliseconds wait = 10s);
    // True once a connection to the socket succeeds; false if the process ended first.
    bool waitListening(const std::string& socketPath, std::chrono::milliseconds wait = 15s);
    std::string errors() const;

private:
    pid_t pid_ = -1;
    std::string errPath_;
    bool reaped_ = false;
};

// Journal lines as written so far.
std::vector<std::string> readLines(const std::string& path);

// A raw protocol connection.
class Raw {
public:
    explicit Raw(const std::string& socketPath);
    ~Raw();
    bool connected() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    void send(const std::string& bytes);
    // Next line without newline; nullopt on end of stream or after the wait.
    std::optional<std::string> line(std::chrono::milliseconds wait = 5s);
    // Sends one request and returns its reply.
    std::string ask(const std::string& request);
    void close();

private:
    int fd_ = -1;
    std::string in_;
};

bool exists(const std::string& path);

}  // namespace kinemo::standin::test

#include <gtest/gtest.h>

#include <memory>

#include "link/Link.h"
#include "link/SocketLink.h"

namespace kinemo::standin::test {

// The servers of the spreadsheet's side of the protocol: the stand-in, and LibreOffice Calc
// served by kinemo-calc (headless, on an empty workbook "Schnittstelle.xls" with "Tabelle1").
enum class SheetServer { StandIn, Calc };
inline void PrintTo(SheetServer s, std::ostream* os) {
    *os << (s == SheetServer::Calc ? "Calc" : "kinemo-sheet");
}
std::string sheetServerName(const ::testing::TestParamInfo<SheetServer>& info);
// The servers of the CAD's side: the stand-in, and the FreeCAD add-on under freecadcmd (on an
// empty FreeCAD document).
enum class CadServer { StandIn, FreeCad };
std::string cadServerName(const ::testing::TestParamInfo<CadServer>& info);
inline void PrintTo(CadServer s, std::ostream* os) {
    *os << (s == CadServer::FreeCad ? "FreeCAD" : "kinemo-cad");
}
// Why Calc cannot run here (no LibreOffice or no Python UNO), or "" when it can.
std::string calcMissing();

// Both applications with journals in a private folder; a document "Roboter.asm" in "zelle".
class OfficeTest : public ::testing::Test {
protected:
    OfficeTest();
    ~OfficeTest() override;

    void startSheet(std::vector<std::string> extra = {});
    // The given server of the sheet's side; extra arguments go to the stand-in only.
    void startSheet(SheetServer server, std::vector<std::string> extra = {});
    void startCad(bool withDocument = true);
    // The given server of the CAD's side on the document docFolder/NAME; gives NAME.
    std::string startCad(CadServer server);
    link::SocketRegistry registry(std::chrono::milliseconds timeout = 5s) const {
        return link::SocketRegistry({dir.registrations(), timeout});
    }
    std::string sheetSocket() const { return dir.socket(link::kSheetAppName); }
    std::string cadSocket() const { return dir.socket(link::kCadAppName); }

    RuntimeDir dir;
    std::string sheetJournal = dir.file("tabelle.journal");
    std::string cadJournal = dir.file("cad.journal");
    std::string docFolder = dir.file("zelle");
    std::unique_ptr<Process> sheet;
    SheetServer sheetServer = SheetServer::StandIn;
    std::unique_ptr<Process> cad;
};

}  // namespace kinemo::standin::test
