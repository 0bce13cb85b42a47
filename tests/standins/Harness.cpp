/*
 * Starts the programs under test as child processes that share one temporary XDG_RUNTIME_DIR,
 * waits until they accept connections on their Unix sockets, and talks to those sockets line by
 * line. RuntimeDir must exist before any Process, because each child gets its path and writes its
 * stderr into it. Process reaps its own child: waitExit and waitListening record a reap, and the
 * destructor kills only a child not yet reaped. Raw is a client that buffers received bytes and
 * splits them at newlines. OfficeTest builds a fixture from these, and its destructor also kills
 * leftover processes whose command line names its profile folder.
 */
#include "Harness.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <sstream>
#include <thread>

namespace kinemo::standin::test {

RuntimeDir::RuntimeDir() {
    char tmpl[] = "/tmp/kinemo-test-XXXXXX";
    // mkdtemp fills in the X's in place. Setting XDG_RUNTIME_DIR in this process as well means the
    // test and its children see the same folder.
    path_ = ::mkdtemp(tmpl);
    ::setenv("XDG_RUNTIME_DIR", path_.c_str(), 1);
}

RuntimeDir::~RuntimeDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

Process::Process(const RuntimeDir& dir, const std::string& binary, std::vector<std::string> args) {
    // The counter numbers the stderr files, so several processes started in one dir each get their
    // own file.
    static int counter = 0;
    errPath_ = dir.file("stderr-" + std::to_string(++counter) + ".txt");
    pid_ = ::fork();
    if (pid_ == 0) {
        ::setenv("XDG_RUNTIME_DIR", dir.path().c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
        // In the child, stdin and stdout go to /dev/null and stderr goes to the file that errors()
        // reads back.
        const int err = ::open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(err, 2);
        // argv[0] is the binary path, followed by args. Because args is held by value, data()
        // gives writable strings that live until execv. If execv returns, the child leaves with
        // 127, which waitExit then reports.
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(binary.c_str()));
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ::execv(binary.c_str(), argv.data());
        ::_exit(127);
    }
}

// Kills and reaps a child that is still around, so no zombie outlives the test. A child already
// reaped is left alone, since its pid may by then belong to another process.
Process::~Process() {
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGCONT);
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
}

void Process::signal(int sig) const {
    ::kill(pid_, sig);
}

// WUNTRACED makes waitpid return once the child reports it has stopped, so the caller knows it no
// longer answers its socket.
void Process::pause() {
    ::kill(pid_, SIGSTOP);
    int status = 0;
    ::waitpid(pid_, &status, WUNTRACED);
}

// Polls every 10 ms without blocking. A child ended by a signal gives 128 plus the signal number,
// so SIGKILL (9) gives 137.
std::optional<int> Process::waitExit(std::chrono::milliseconds wait) {
    const auto end = std::chrono::steady_clock::now() + wait;
    for (;;) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            reaped_ = true;
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
        if (std::chrono::steady_clock::now() > end) return std::nullopt;
        std::this_thread::sleep_for(10ms);
    }
}

// Each try is a fresh connect. A child that exits is reaped here and ends the wait with false at
// once, instead of after the full wait.
bool Process::waitListening(const std::string& socketPath, std::chrono::milliseconds wait) {
    const auto end = std::chrono::steady_clock::now() + wait;
    while (std::chrono::steady_clock::now() < end) {
        if (Raw(socketPath).connected()) return true;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            reaped_ = true;
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

std::string Process::errors() const {
    std::ifstream in(errPath_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::vector<std::string> readLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
}

// The path is cut to fit sun_path with room for the terminating zero. A failed connect closes the
// descriptor, so connected() reports false.
Raw::Raw(const std::string& socketPath) {
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socketPath.c_str(), sizeof addr.sun_path - 1);
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) close();
}

Raw::~Raw() {
    close();
}

void Raw::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

// Loops because send may take only part of the buffer. MSG_NOSIGNAL turns a closed peer into an
// error return instead of SIGPIPE, and any error or zero return stops sending silently.
void Raw::send(const std::string& bytes) {
    std::size_t sent = 0;
    while (fd_ >= 0 && sent < bytes.size()) {
        const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;
        sent += static_cast<std::size_t>(n);
    }
}

// Serves a complete line from in_ when one is buffered. Otherwise it polls for the time left and
// appends whatever recv gives. A poll timeout loops back, the time left is then zero, and nullopt
// is returned. Bytes after a newline stay in in_ for the next call.
std::optional<std::string> Raw::line(std::chrono::milliseconds wait) {
    const auto end = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (auto nl = in_.find('\n'); nl != std::string::npos) {
            std::string l = in_.substr(0, nl);
            in_.erase(0, nl + 1);
            return l;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              end - std::chrono::steady_clock::now())
                              .count();
        if (fd_ < 0 || left <= 0) return std::nullopt;
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        char buf[65536];
        const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
        if (n <= 0) return std::nullopt;
        in_.append(buf, static_cast<std::size_t>(n));
    }
}

// Appends the newline that ends a request and waits the default 5 s for the reply. If no line
// comes, it returns a fixed fallback text instead of nullopt.
std::string Raw::ask(const std::string& request) {
    send(request + "\n");
    return line().value_or("<keine Antwort>");
}

// Uses lstat, so a socket file or a dangling symlink still counts as existing.
bool exists(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

}  // namespace kinemo::standin::test

namespace kinemo::standin::test {

OfficeTest::OfficeTest() {
    std::filesystem::create_directory(docFolder);
}

OfficeTest::~OfficeTest() {
    // kinemo-calc ends the LibreOffice it started only when asked to end; one that it left
    // behind (a kinemo-calc that failed) is known by the test's own profile folder.
    if (sheet && sheetServer == SheetServer::Calc) {
        sheet->signal(SIGTERM);
        sheet->waitExit(30s);
        const std::string profile = dir.file("profil");
        // Scans the command line of every /proc entry. Entries that are not processes have no
        // cmdline file and read as empty, and stoi runs only on matching entries, which are pid
        // folders.
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            std::ifstream in(entry.path() / "cmdline");
            std::string cmdline((std::istreambuf_iterator<char>(in)), {});
            if (cmdline.find(profile) != std::string::npos)
                ::kill(std::stoi(entry.path().filename()), SIGKILL);
        }
    }
}

void OfficeTest::startSheet(std::vector<std::string> extra) {
    startSheet(SheetServer::StandIn, std::move(extra));
}

// The server is recorded first, so the destructor knows whether to look for leftovers. GTEST_SKIP
// and ASSERT return only from this function.
void OfficeTest::startSheet(SheetServer server, std::vector<std::string> extra) {
    sheetServer = server;
    if (server == SheetServer::Calc) {
        if (const auto why = calcMissing(); !why.empty()) GTEST_SKIP() << why;
        sheet = std::make_unique<Process>(
            dir, KINEMO_CALC_BIN,
            std::vector<std::string>{"--headless", "--create", "--profile", dir.file("profil"),
                                     "--journal", sheetJournal, dir.file(link::kWorkbookName)});
        // LibreOffice takes seconds to start, more on a loaded machine.
        ASSERT_TRUE(sheet->waitListening(sheetSocket(), 120s)) << sheet->errors();
        return;
    }
    // --journal goes in front of the extra arguments.
    extra.insert(extra.begin(), {"--journal", sheetJournal});
    sheet = std::make_unique<Process>(dir, KINEMO_SHEET_BIN, extra);
    ASSERT_TRUE(sheet->waitListening(sheetSocket())) << sheet->errors();
}

std::string OfficeTest::startCad(CadServer server) {
    if (server == CadServer::StandIn) {
        startCad();
        return "Roboter.asm";
    }
    if (std::system("command -v freecadcmd >/dev/null 2>&1") != 0) {
        // GTEST_SKIP needs a function returning void, so it runs inside a lambda. The empty name
        // returned marks that nothing was started.
        [] { GTEST_SKIP() << "FreeCAD (freecadcmd) is not installed"; }();
        return {};
    }
    cad = std::make_unique<Process>(
        dir, KINEMO_FREECAD_CAD,
        std::vector<std::string>{"--journal", cadJournal, docFolder + "/Roboter.FCStd"});
    // EXPECT rather than ASSERT, because ASSERT works only in functions that return void.
    EXPECT_TRUE(cad->waitListening(cadSocket(), 120s)) << cad->errors();
    return "Roboter.FCStd";
}

std::string cadServerName(const ::testing::TestParamInfo<CadServer>& info) {
    return info.param == CadServer::FreeCad ? "FreeCad" : "StandIn";
}

std::string sheetServerName(const ::testing::TestParamInfo<SheetServer>& info) {
    return info.param == SheetServer::Calc ? "Calc" : "StandIn";
}

// The static works this out once per process and reuses it. It checks for the soffice command
// first, then checks that /usr/bin/python3 can import uno.
std::string calcMissing() {
    static const std::string why = [] {
        if (std::system("command -v soffice >/dev/null 2>&1") != 0)
            return std::string("LibreOffice (soffice) is not installed");
        if (std::system("/usr/bin/python3 -c 'import uno' >/dev/null 2>&1") != 0)
            return std::string("Python UNO (python3-uno) is not installed");
        return std::string();
    }();
    return why;
}

// Without a document the CAD server starts empty, which the attach tests use for the no-document
// failure.
void OfficeTest::startCad(bool withDocument) {
    std::vector<std::string> args{"--journal", cadJournal};
    if (withDocument) args.push_back(docFolder + "/Roboter.asm");
    cad = std::make_unique<Process>(dir, KINEMO_CAD_BIN, args);
    ASSERT_TRUE(cad->waitListening(cadSocket())) << cad->errors();
}

}  // namespace kinemo::standin::test
