// Kinemo's link against the running stand-ins: attach, cell traffic, journals, failures.

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <thread>

#include "Harness.h"
#include "link/Cells.h"
#include "link/Messages.h"
#include "link/Sheet.h"
#include "link/SocketPaths.h"
#include "link/SolidSet.h"
#include "state/State.h"

namespace kinemo::standin::test {
namespace {

using Lines = std::vector<std::string>;

class Link : public OfficeTest {};

TEST_F(Link, AttachesWritesAndReadsAndJournalsEveryOperationInOrder) {
    startSheet();
    startCad();
    auto reg = registry();
    State s;
    // Attaching both sides sets DocPath to the document's folder and leaves exactly one command
    // line in the CAD journal.
    link::modSolidSet(s, reg);
    EXPECT_EQ(s.app.DocPath, docFolder);
    EXPECT_EQ(readLines(cadJournal), Lines{"command 33068"});

    // Robot r, axis a gets r*100+a. Robot 3, axis 2 gets 302, which later reads back from C2;
    // robot 1, axis 4 gets 104, read from A4. The column follows the robot and the row follows the
    // axis.
    for (int r = 1; r <= kRobotCount; ++r)
        for (int a = 1; a <= kAxisCount; ++a)
            s.robot(r).Pose[a] = static_cast<std::int16_t>(r * 100 + a);
    // Robot 6, axis 10 gets the int16 minimum, to check that the extreme value survives the round
    // trip as F10.
    s.robot(6).Pose[10] = -32768;
    link::modUpdateExcel(s);

    link::Worksheet& ws = *s.app.XlSheet;
    ws.writeReal("A1", 44.75);
    ws.writeReal("A2", 0.1);
    ws.writeReal("A3", 1.0 / 3.0);
    ws.writeInt("B1", -5);
    // G1 lies past the six robot columns and reads back empty.
    EXPECT_EQ(ws.readTexts({"A1", "A2", "A3", "B1", "F10", "C2", "G1"}),
              (Lines{"44.75", "0.1", link::formatReal(1.0 / 3.0), "-5", "-32768", "302", ""}));
    EXPECT_EQ(ws.readText("A4"), "104");

    Lines expected;
    // modUpdateExcel writes all 60 cells as ints in cellAddressAt order, before any of the test's
    // own writes. i = 59 is robot 6, axis 10, the -32768.
    for (int i = 0; i < 60; ++i) {
        const int r = i / 10 + 1, a = i % 10 + 1;
        expected.push_back("int " + link::cellAddressAt(i) + " " +
                           std::to_string(i == 59 ? -32768 : r * 100 + a));
    }
    // Each read is journaled on its own line: the seven from readTexts in the order asked, then
    // the one from readText.
    Lines tail{"real A1 44.75", "real A2 0.1", "real A3 " + link::formatReal(1.0 / 3.0),
               "int B1 -5",     "read A1",     "read A2",
               "read A3",       "read B1",     "read F10",
               "read C2",       "read G1",     "read A4"};
    expected.insert(expected.end(), tail.begin(), tail.end());
    EXPECT_EQ(readLines(sheetJournal), expected);
}

TEST_F(Link, QuitEndsTheSheetWithoutAskingAndRemovesItsSocket) {
    startSheet();
    auto reg = registry();
    auto app = reg.sheetApp();
    app->workbook(link::kWorkbookName)->worksheet(link::kSheetName)->writeInt("A1", 1);
    // quit is journaled after the pending write. The sheet then exits with status 0 and removes
    // its socket file.
    app->quit();
    EXPECT_EQ(sheet->waitExit(), 0);
    EXPECT_FALSE(exists(sheetSocket()));
    EXPECT_EQ(readLines(sheetJournal), (Lines{"int A1 1", "quit"}));
}

// Each missing piece stops the attach with its own message, and nothing is written anywhere.
TEST_F(Link, EachAttachFailureNamesWhatIsMissing) {
    const struct {
        const char* what;
        bool sheetRuns;
        std::vector<std::string> sheetArgs;
        bool cadRuns, cadHasDocument;
        std::string message;
        bool sheetFull = false;  // other clients hold every place of the sheet
    } cases[] = {
        {"Tabellenkalkulation fehlt", false, {}, true, true, link::notRunning(link::kSheetAppName)},
        {"andere Arbeitsmappe",
         true,
         {"--workbook", "Andere.xls"},
         true,
         true,
         link::noWorkbook(link::kWorkbookName)},
        {"anderes Blatt", true, {"--sheet", "Blatt1"}, true, true, link::noSheet(link::kSheetName)},
        {"CAD fehlt", true, {}, false, false, link::notRunning(link::kCadAppName)},
        {"kein Dokument", true, {}, true, false, link::noActiveDocument()},
        // Every place taken: the sheet's refusal is the cause, not a lost connection.
        {"Tabellenkalkulation voll",
         true,
         {},
         true,
         true,
         link::linkFailed(link::kSheetAppName, "abgewiesen: Zu viele Verbindungen"),
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The journals are deleted so each case starts empty. readLines on a missing file gives no
        // lines.
        std::remove(sheetJournal.c_str());
        std::remove(cadJournal.c_str());
        if (c.sheetRuns) startSheet(c.sheetArgs);
        if (c.cadRuns) startCad(c.cadHasDocument);
        std::vector<std::unique_ptr<Raw>> others;
        // Up to the first refusal (the CAD follows the sheet on a place of its own).
        while (c.sheetFull && others.size() < 100) {
            others.push_back(std::make_unique<Raw>(sheetSocket()));
            if (others.back()->ask("ping") != "ok") break;
        }
        auto reg = registry();
        State s;
        try {
            link::modSolidSet(s, reg);
            ADD_FAILURE() << "attach succeeded";
        } catch (const link::LinkError& e) {
            EXPECT_EQ(e.what(), c.message);
        }
        EXPECT_FALSE(s.app.XlSheet);
        EXPECT_EQ(s.app.DocPath, "");
        EXPECT_EQ(readLines(sheetJournal), Lines{});
        EXPECT_EQ(readLines(cadJournal), Lines{});
        // Resetting both processes kills and reaps them, so the next case can start its own on the
        // same socket paths.
        sheet.reset();
        cad.reset();
    }
}

TEST_F(Link, RefusedWritesSurfaceAtSyncNamingTheFirstOneWhileTheRestAreCarriedOut) {
    startSheet();
    auto reg = registry();
    auto ws = reg.sheetApp()->workbook(link::kWorkbookName)->worksheet(link::kSheetName);
    ws->writeInt("A1", 1);
    // A0 and the lower-case a3 do not appear in the journal. Only A1 and A2 are carried out.
    ws->writeInt("A0", 2);
    ws->writeReal("a3", 3);
    ws->writeInt("A2", 4);
    // sync throws once and names only the first refused write, A0, although a3 was not carried out
    // either.
    try {
        ws->sync();
        ADD_FAILURE() << "sync succeeded";
    } catch (const link::LinkError& e) {
        EXPECT_EQ(e.what(),
                  link::cellOperationFailed("Schreiben", "A0", "Ungültige Zelladresse: A0"));
    }
    // The connection is still good and the error was reported once.
    EXPECT_EQ(ws->readText("A2"), "4");
    EXPECT_EQ(readLines(sheetJournal), (Lines{"int A1 1", "int A2 4", "read A2"}));
}

std::shared_ptr<link::Worksheet> attachSheet(link::Registry& reg) {
    return reg.sheetApp()->workbook(link::kWorkbookName)->worksheet(link::kSheetName);
}

// Runs op and returns its LinkError message, or a marker text when nothing is thrown, so a test
// can compare messages with EXPECT_EQ.
std::string failureOf(const std::function<void()>& op) {
    try {
        op();
    } catch (const link::LinkError& e) {
        return e.what();
    }
    return "<kein Fehler>";
}

const std::string kGone = "Verbindung zu \"Excel.Application\" getrennt";

TEST_F(Link, ASheetKilledBetweenBatchesFailsTheNextCellOperationNamingIt) {
    startSheet();
    auto reg = registry();
    auto ws = attachSheet(reg);
    ws->writeInt("A1", 1);
    ws->sync();
    // SIGKILL gives the sheet no chance to answer, and waitExit confirms it is gone before the
    // next cell operation.
    sheet->signal(SIGKILL);
    ASSERT_TRUE(sheet->waitExit());

    // A later write and a later read both fail with the same lost-connection text, each naming its
    // own cell.
    EXPECT_EQ(failureOf([&] { ws->writeInt("A3", 3); }),
              link::cellOperationFailed("Schreiben", "A3", kGone));
    EXPECT_EQ(failureOf([&] { ws->readText("B7"); }),
              link::cellOperationFailed("Lesen", "B7", kGone));
}

TEST_F(Link, ASheetKilledWithWritesQueuedFailsNamingTheFirstUnanswered) {
    startSheet();
    auto reg = registry();
    auto ws = attachSheet(reg);
    // C4 is queued but unanswered when the sheet dies, and C5 is queued after that. sync names C4
    // as the first unanswered write.
    ws->writeReal("C4", 1.5);
    sheet->signal(SIGKILL);
    ASSERT_TRUE(sheet->waitExit());
    ws->writeReal("C5", 2.5);
    EXPECT_EQ(failureOf([&] { ws->sync(); }), link::cellOperationFailed("Schreiben", "C4", kGone));
}

TEST_F(Link, ASilentSheetFailsAfterTheTimeoutInsteadOfHanging) {
    startSheet();
    // A 300 ms timeout keeps the test short, and that value appears in the expected message.
    auto reg = registry(std::chrono::milliseconds(300));
    auto ws = attachSheet(reg);
    // The stopped sheet keeps its socket open but never replies, so only the timeout can end the
    // read.
    sheet->pause();
    EXPECT_EQ(failureOf([&] {
                  ws->readTexts({"A1", "A2"});
              }),
              link::cellOperationFailed("Lesen", "A1",
                                        "\"Excel.Application\" antwortet nicht (300 ms gewartet)"));
    sheet->signal(SIGCONT);
}

// A sheet in this process that counts round trips: it answers only once the client has gone
// quiet, everything that came in meanwhile with one write, and keeps every request line.
class CountingSheet {
public:
    // Binds and listens on the sheet's socket path, then serves a single client on a background
    // thread. The folder for the path must already exist.
    explicit CountingSheet(const std::string& path) {
        sockaddr_un addr;
        link::fillSocketAddress(addr, path);
        listen_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ::bind(listen_, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listen_, 4);
        thread_ = std::thread([this] { run(); });
    }
    // run notices stop_ within 20 ms, because both of its poll loops time out that often. The
    // listening socket is closed only after the thread has ended.
    ~CountingSheet() {
        stop_ = true;
        thread_.join();
        ::close(listen_);
    }
    int rounds() const { return rounds_; }
    Lines lines() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }

private:
    // Accepts one connection only. It keeps reading while data arrives within 20 ms. After 20
    // quiet ms it answers every complete line in one send, with ok 7 for read lines and ok for the
    // rest, and counts that send as one round. A partial line stays in in until its newline
    // arrives.
    void run() {
        pollfd p{listen_, POLLIN, 0};
        while (!stop_ && ::poll(&p, 1, 20) <= 0) {
        }
        if (stop_) return;
        const int fd = ::accept(listen_, nullptr, nullptr);
        std::string in;
        while (!stop_) {
            // Quiet for 20 ms: whatever the client sent so far is all it sends before waiting.
            pollfd c{fd, POLLIN, 0};
            if (::poll(&c, 1, 20) > 0) {
                char buf[65536];
                const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
                if (n <= 0) break;
                in.append(buf, static_cast<std::size_t>(n));
                continue;
            }
            std::string out;
            std::size_t start = 0;
            for (std::size_t nl; (nl = in.find('\n', start)) != std::string::npos; start = nl + 1) {
                const std::string line = in.substr(start, nl - start);
                out += line.rfind("read ", 0) == 0 ? "ok 7\n" : "ok\n";
                std::lock_guard<std::mutex> lock(mutex_);
                lines_.push_back(line);
            }
            in.erase(0, start);
            // A quiet spell with no complete line sends nothing and counts no round.
            if (out.empty()) continue;
            ++rounds_;
            ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
        }
        ::close(fd);
    }

    int listen_ = -1;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    // Atomic because the test thread reads it through rounds() while run updates it.
    std::atomic<int> rounds_{0};
    // Guards lines_, which run appends to and lines() copies from another thread.
    std::mutex mutex_;
    Lines lines_;
};

TEST_F(Link, AJogEventAndAPlaybackStepEachCostOneRoundTripInTheOrderIssued) {
    // The fake binds the socket itself, so the private registrations folder is created first. An
    // empty string means it succeeded.
    ASSERT_EQ(link::ensurePrivateFolder(dir.registrations()), "");
    CountingSheet fake(sheetSocket());
    auto reg = registry();
    auto ws = attachSheet(reg);
    // The rounds and lines used by the attach are noted, so only later traffic is measured.
    const int attached = fake.rounds();
    const std::size_t attachLines = fake.lines().size();

    std::vector<std::string> cells;
    // cellAddressAt(10) to cellAddressAt(19) are robot B's ten axes, written with -5 to 4.
    for (int a = 0; a < 10; ++a) {
        cells.push_back(link::cellAddressAt(10 + a));  // robot B
        ws->writeInt(cells.back(), static_cast<std::int16_t>(a - 5));
    }
    EXPECT_EQ(ws->readTexts(cells), Lines(10, "7"));
    // Ten writes and ten reads take at most two rounds, so they are not answered one by one.
    EXPECT_LE(fake.rounds() - attached, 2) << "jog event";

    const int jogged = fake.rounds();
    for (int c = 0; c < 60; ++c) ws->writeReal(link::cellAddressAt(c), c + 0.5);
    ws->sync();
    // Sixty writes and a sync must take exactly one round.
    EXPECT_EQ(fake.rounds() - jogged, 1) << "playback step";

    Lines expected;
    for (int a = 0; a < 10; ++a)
        expected.push_back("int " + cells[static_cast<std::size_t>(a)] + " " +
                           std::to_string(a - 5));
    for (const auto& c : cells) expected.push_back("read " + c);
    for (int c = 0; c < 60; ++c)
        expected.push_back("real " + link::cellAddressAt(c) + " " + link::formatReal(c + 0.5));
    const Lines seen = fake.lines();
    // Only lines after the attach are compared, in the order they were issued.
    EXPECT_EQ(Lines(seen.begin() + static_cast<std::ptrdiff_t>(attachLines), seen.end()), expected);
}

// A stopped instance whose backlog is full takes no connection: the attach gives up after the
// timeout instead of waiting in connect for ever.
TEST_F(Link, AnInstanceThatTakesNoConnectionFailsTheAttachAfterTheTimeout) {
    ASSERT_EQ(link::ensurePrivateFolder(dir.registrations()), "");
    sockaddr_un addr;
    ASSERT_TRUE(link::fillSocketAddress(addr, sheetSocket()));
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // Backlog 0 and no accept, so pending connections fill the queue within a few connects.
    ASSERT_EQ(::listen(listener, 0), 0);
    std::vector<int> waiting;
    // Non-blocking connects fill the backlog until one fails, within eight tries. After that, a
    // blocking connect would wait.
    for (int i = 0; i < 8; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        waiting.push_back(fd);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) break;
    }
    // The attach runs on another thread, so the 10 s wait can detect a hang without blocking the
    // test itself.
    auto attempt = std::async(std::launch::async, [this] {
        return failureOf([this] {
            auto reg = registry(std::chrono::milliseconds(300));
            reg.sheetApp();
        });
    });
    if (attempt.wait_for(10s) != std::future_status::ready) {
        ADD_FAILURE() << "connect did not give up";
        ::close(listener);  // lets the hanging connect fail
    }
    // The expected text reports the 300 ms timeout as a link failure of the sheet.
    EXPECT_EQ(attempt.get(),
              link::linkFailed(link::kSheetAppName,
                               "\"Excel.Application\" antwortet nicht (300 ms gewartet)"));
    for (int fd : waiting) ::close(fd);
    ::close(listener);
}

// Uses a fresh connection each try, 20 ms apart, for up to 500 tries. It returns the last reply
// even if that never matched.
std::string askUntil(const std::string& socket, const std::string& request,
                     const std::string& wanted) {
    std::string reply;
    for (int tries = 0; tries < 500 && reply != wanted; ++tries) {
        if (tries) std::this_thread::sleep_for(20ms);
        reply = Raw(socket).ask(request);
    }
    return reply;
}

// The CAD follows the sheet as a subscriber: what was there before it came, and every change
// Kinemo makes after; its "read" gives the model's view of a cell.
TEST_F(Link, TheCadFollowsTheCellsKinemoWrites) {
    startSheet();
    auto reg = registry();
    auto ws = attachSheet(reg);
    ws->writeInt("A1", 45);
    ws->sync();
    // The CAD starts only after A1 has been written, so the first check shows it receives cells
    // from before it joined.
    startCad();
    EXPECT_EQ(askUntil(cadSocket(), "read A1", "ok 45"), "ok 45");
    ws->writeReal("F10", 44.75);
    ws->writeInt("C3", -7);
    ws->writeInt("A1", 46);
    ws->sync();
    EXPECT_EQ(askUntil(cadSocket(), "read A1", "ok 46"), "ok 46");
    // Changes arrive in order: once the last is there, so are the ones before it.
    EXPECT_EQ(Raw(cadSocket()).ask("read F10"), "ok 44.75");
    EXPECT_EQ(Raw(cadSocket()).ask("read C3"), "ok -7");
    // Following the sheet leaves nothing in the CAD journal.
    EXPECT_EQ(readLines(cadJournal), Lines{});
}

}  // namespace
}  // namespace kinemo::standin::test
