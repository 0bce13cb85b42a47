// The stand-ins' request loop against bad input, lagging and foreign clients.

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <thread>

#include "Harness.h"
#include "link/Protocol.h"

namespace kinemo::standin::test {
namespace {

using Lines = std::vector<std::string>;

// Every server of the sheet's side answers these the same way.
class Server : public OfficeTest, public ::testing::WithParamInterface<SheetServer> {
protected:
    void SetUp() override { startSheet(GetParam()); }
    // A client that has chosen workbook and sheet.
    std::unique_ptr<Raw> attached() {
        auto raw = std::make_unique<Raw>(sheetSocket());
        raw->send("workbook Schnittstelle.xls\nsheet Tabelle1\n");
        EXPECT_EQ(raw->line(), "ok");
        EXPECT_EQ(raw->line(), "ok");
        return raw;
    }
};

// Every class of bad line gets its error, and neither that client nor another is the worse.
TEST_P(Server, BadLinesGetAnErrorAndEveryClientGoesOn) {
    auto bystander = attached();
    auto raw = attached();
    const struct {
        std::string line;
        std::string reply;
    } cases[] = {
        {std::string(5000, 'x'), "error Zeile zu lang (mehr als 4096 Bytes)"},
        {"int A1 " + std::string(4200, '1'), "error Zeile zu lang (mehr als 4096 Bytes)"},
        {"frobnicate A1", "error Unbekannte Anfrage: frobnicate"},
        {"int A0 4", "error Ungültige Zelladresse: A0"},
        {"read 1A", "error Ungültige Zelladresse: 1A"},
        {"int A1 99999", "error Ungültige ganze Zahl (-32768 bis 32767): 99999"},
        {"real A1 4,5", "error Ungültige Zahl: 4,5"},
        {std::string("int A1 \0", 8), "error Ungültige ganze Zahl (-32768 bis 32767): ?"},
        {"docpath", "error Diese Anfrage gilt der CAD-Anwendung, nicht der Tabellenkalkulation"},
        // A name that is not UTF-8 is no workbook of any server, and is echoed as sent.
        {"workbook Mappe\xff.xls", "error Die Arbeitsmappe \"Mappe\xff.xls\" ist nicht geöffnet"},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.substr(0, 30));
        EXPECT_EQ(raw->ask(c.line), c.reply);
        const std::string value = std::to_string(++n);
        EXPECT_EQ(raw->ask("int B1 " + value), "ok");
        EXPECT_EQ(bystander->ask("read B1"), "ok " + value);
    }
    // A line of exactly the limit is taken (and then refused for its content only).
    EXPECT_EQ(raw->ask("workbook " + std::string(4096 - 9, 'w')),
              "error Die Arbeitsmappe \"" + std::string(40, 'w') + "...\" ist nicht geöffnet");
    EXPECT_EQ(raw->ask("ping"), "ok");
}

TEST_P(Server, CellRequestsNeedAWorkbookAndSheetChosenOnTheConnection) {
    Raw raw(sheetSocket());
    EXPECT_EQ(raw.ask("int A1 5"), "error Kein Tabellenblatt gewählt");
    EXPECT_EQ(raw.ask("sheet Tabelle1"), "error Keine Arbeitsmappe gewählt");
    EXPECT_EQ(raw.ask("workbook Schnittstelle.xls"), "ok");
    EXPECT_EQ(raw.ask("sheet Tabelle2"),
              "error Die Arbeitsmappe \"Schnittstelle.xls\" hat kein Tabellenblatt \"Tabelle2\"");
    EXPECT_EQ(raw.ask("sheet Tabelle1"), "ok");
    EXPECT_EQ(raw.ask("int A1 5"), "ok");
    EXPECT_EQ(raw.ask("release"), "ok");
    EXPECT_EQ(raw.ask("read A1"), "error Kein Tabellenblatt gewählt");
    EXPECT_EQ(readLines(sheetJournal), Lines{"int A1 5"});
}

TEST_P(Server, AClientGoneInTheMiddleOfALineHasNothingCarriedOut) {
    {
        auto raw = attached();
        raw->send("int A1 7\nint A2 12");
    }
    auto other = attached();
    EXPECT_EQ(other->ask("read A2"), "ok");
    EXPECT_EQ(other->ask("read A1"), "ok 7");
    EXPECT_EQ(readLines(sheetJournal), (Lines{"int A1 7", "read A2", "read A1"}));
}

TEST_P(Server, APipelinedBurstIsAnsweredInOrderLineForLine) {
    auto raw = attached();
    std::string burst;
    Lines expected;
    for (int i = 0; i < 3000; ++i) {
        const std::string cell = "A" + std::to_string(i % 10 + 1);
        switch (i % 4) {
            case 0:
                burst += "int " + cell + " " + std::to_string(i) + "\n";
                expected.push_back("ok");
                break;
            case 1:
                burst += "read A" + std::to_string((i - 1) % 10 + 1) + "\n";
                expected.push_back("ok " + std::to_string(i - 1));
                break;
            case 2:
                burst += "bogus\n";
                expected.push_back("error Unbekannte Anfrage: bogus");
                break;
            case 3:
                burst += "real " + cell + " 0.5\r\n";
                expected.push_back("ok");
                break;
        }
    }
    raw->send(burst);
    Lines replies;
    for (std::size_t i = 0; i < expected.size(); ++i)
        replies.push_back(raw->line().value_or("<fehlt>"));
    EXPECT_EQ(replies, expected);
    EXPECT_EQ(readLines(sheetJournal).size(), 3000u - 750u);
}

TEST_P(Server, ASubscriberHearsTheCurrentCellsThenEveryChangeInOrder) {
    auto writer = attached();
    EXPECT_EQ(writer->ask("int B2 3"), "ok");
    EXPECT_EQ(writer->ask("real A1 1.25"), "ok");
    Raw follower(sheetSocket());
    follower.send("subscribe\n");
    EXPECT_EQ(follower.line(), "ok");
    EXPECT_EQ(follower.line(), "* A1 1.25");
    EXPECT_EQ(follower.line(), "* B2 3");
    writer->send("int F10 -1\nread F10\nint F10 0\n");
    EXPECT_EQ(follower.line(), "* F10 -1");
    EXPECT_EQ(follower.line(), "* F10 0");
    EXPECT_EQ(writer->line(), "ok");
    EXPECT_EQ(writer->line(), "ok -1");
    EXPECT_EQ(writer->line(), "ok");
}

// Root only: the socket is opened up on purpose so that only the peer check stands between
// another user and the cells.
TEST_P(Server, AnotherUsersConnectionIsRefusedAndOthersAreUnaffected) {
    if (::getuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    auto raw = attached();
    ::chmod(dir.path().c_str(), 0711);
    ::chmod(dir.registrations().c_str(), 0711);
    ::chmod(sheetSocket().c_str(), 0666);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        if (::setuid(65534) != 0) ::_exit(2);
        // The refusal comes at once, before any request.
        Raw intruder(sheetSocket());
        std::string reply = intruder.line().value_or("<keine Antwort>");
        reply += intruder.line() ? "|offen" : "|geschlossen";
        [[maybe_unused]] auto n = ::write(fds[1], reply.data(), reply.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    char buf[512] = {};
    [[maybe_unused]] auto n = ::read(fds[0], buf, sizeof buf - 1);
    ::close(fds[0]);
    ::waitpid(child, nullptr, 0);
    EXPECT_EQ(std::string(buf),
              "error Zugriff verweigert: die Verbindung kommt von einem anderen "
              "Benutzer|geschlossen");
    EXPECT_EQ(raw->ask("int A1 1"), "ok");
}

TEST_P(Server, ServesSixtyFourClientsRefusesTheNextAndTakesNewOnesOnceOneLeaves) {
    std::vector<std::unique_ptr<Raw>> clients;
    for (int i = 0; i < 64; ++i) {
        clients.push_back(std::make_unique<Raw>(sheetSocket()));
        ASSERT_EQ(clients.back()->ask("ping"), "ok") << "client " << i;
    }
    Raw refused(sheetSocket());
    EXPECT_EQ(refused.line(), "error Zu viele Verbindungen");
    EXPECT_EQ(refused.line(), std::nullopt);
    EXPECT_EQ(clients.front()->ask("ping"), "ok");

    clients[5].reset();
    std::string reply;
    for (int tries = 0; tries < 100 && reply != "ok"; ++tries) {
        // The server notices the leaver on its next round; until then it may still be full.
        if (tries) std::this_thread::sleep_for(20ms);
        reply = Raw(sheetSocket()).ask("ping");
    }
    EXPECT_EQ(reply, "ok");
}

// A client that pipelines without reading fills its buffers; the server stops reading from it
// instead of blocking or growing, and answers everyone else meanwhile.
TEST_P(Server, AClientThatNeverReadsHoldsUpNoOneElse) {
    auto bystander = attached();
    auto hog = attached();
    const std::string burst = [] {
        std::string b;
        for (int i = 0; i < 4096; ++i) b += "ping\n";
        return b;
    }();
    std::size_t pushed = 0;
    for (;;) {
        const ssize_t n =
            ::send(hog->fd(), burst.data(), burst.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n > 0) {
            pushed += static_cast<std::size_t>(n);
            continue;
        }
        pollfd p{hog->fd(), POLLOUT, 0};
        if (::poll(&p, 1, 300) == 0) break;  // the server no longer takes anything from it
        ASSERT_LT(pushed, 256u << 20) << "the server reads without end";
    }
    EXPECT_GT(pushed, 1u << 20);
    EXPECT_EQ(bystander->ask("int A1 5"), "ok");
    EXPECT_EQ(bystander->ask("read A1"), "ok 5");
    // Once the hog reads, it gets its replies in order, and the server takes its lines again.
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(hog->line(), "ok");
    hog.reset();
    EXPECT_EQ(bystander->ask("ping"), "ok");
}

INSTANTIATE_TEST_SUITE_P(Servers, Server,
                         ::testing::Values(SheetServer::StandIn, SheetServer::Calc),
                         sheetServerName);

// Every server of the CAD's side answers these the same way.
class Cad : public OfficeTest, public ::testing::WithParamInterface<CadServer> {};

TEST_P(Cad, AnswersItsDocumentAndJournalsStartedCommands) {
    const std::string document = startCad(GetParam());
    if (IsSkipped() || HasFailure()) return;
    Raw raw(cadSocket());
    EXPECT_EQ(raw.ask("docpath"), "ok " + docFolder);
    EXPECT_EQ(raw.ask("document"), "ok " + docFolder + "/" + document);
    EXPECT_EQ(raw.ask("command 33068"), "ok");
    EXPECT_EQ(raw.ask("command x"), "error Ungültige Befehlsnummer: x");
    EXPECT_EQ(raw.ask("int A1 1"),
              "error Diese Anfrage gilt der Tabellenkalkulation, nicht der CAD-Anwendung");
    // The model's view of a cell: empty, as nothing has been written into the sheet.
    EXPECT_EQ(raw.ask("read A1"), "ok");
    EXPECT_EQ(raw.ask("quit"), "ok");
    EXPECT_EQ(cad->waitExit(), 0);
    EXPECT_EQ(readLines(cadJournal), (Lines{"command 33068", "quit"}));
}

// Documents that once crashed the CAD (deep nesting overflowed the parser's stack, a last
// UTF-8 lead byte was read past) or were not reported (a FIFO, a link in a circle): each
// leaves it running and answering, with a German message naming the file.
class CadDocument : public OfficeTest {};

TEST_F(CadDocument, TheCadStaysUpOnDocumentsItCannotReadAndSaysWhy) {
    struct Case {
        const char* file;
        std::function<void(const std::string&)> make;
        const char* message;
    };
    const auto write = [](std::string content) {
        return [content](const std::string& path) { std::ofstream(path) << content; };
    };
    std::string nested = "<assembly>";
    for (int i = 0; i < 40000; ++i) nested += "<a>";
    for (int i = 0; i < 40000; ++i) nested += "</a>";
    nested += "</assembly>";
    const std::vector<Case> cases = {
        {"tief.xml", write(nested), "zu tief verschachtelt"},
        {"ende.xml", write("<assembly>x\xd4"), "kein gültiges UTF-8"},
        {"warteschlange.xml",
         [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
         "keine gewöhnliche Datei"},
        {"kreis.xml",
         [](const std::string& path) {
             ASSERT_EQ(::symlink((path + ".b").c_str(), path.c_str()), 0);
             ASSERT_EQ(::symlink(path.c_str(), (path + ".b").c_str()), 0);
         },
         "im Kreis"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string document = docFolder + "/" + c.file;
        c.make(document);
        Process cadProcess(dir, KINEMO_CAD_BIN, {document});
        ASSERT_TRUE(cadProcess.waitListening(cadSocket())) << cadProcess.errors();
        const auto said = [&] {
            const std::string errors = cadProcess.errors();
            return errors.find(c.file) != std::string::npos &&
                   errors.find(c.message) != std::string::npos;
        };
        const auto end = std::chrono::steady_clock::now() + 20s;
        while (!said() && !cadProcess.waitExit(0ms) && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(20ms);
        EXPECT_TRUE(said()) << cadProcess.errors();
        Raw raw(cadSocket());
        EXPECT_EQ(raw.ask("document"), "ok " + document);
        EXPECT_EQ(cadProcess.waitExit(0ms), std::nullopt) << cadProcess.errors();
        EXPECT_EQ(raw.ask("quit"), "ok");
        EXPECT_EQ(cadProcess.waitExit(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Servers, Cad, ::testing::Values(CadServer::StandIn, CadServer::FreeCad),
                         cadServerName);

}  // namespace
}  // namespace kinemo::standin::test
