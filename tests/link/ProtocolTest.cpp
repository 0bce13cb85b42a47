#include <gtest/gtest.h>

#include <string>

#include "link/Protocol.h"

namespace kinemo::link::protocol {
namespace {

TEST(ParseRequest, TakesEveryRequestAndGivesItsCanonicalLineBack) {
    const struct {
        const char* line;
        const char* canonical;  // nullptr: the same as line
    } cases[] = {
        {"ping", nullptr},
        {"workbook Schnittstelle.xls", nullptr},
        {"workbook Mappe mit Leerzeichen.xls", nullptr},
        {"sheet Tabelle1", nullptr},
        {"int A1 45", nullptr},
        {"int F10 -32768", nullptr},
        {"int ZZ65536 32767", nullptr},
        {"int A1 007", "int A1 7"},
        {"real A1 44.75", nullptr},
        {"real B2 -0", nullptr},
        {"real C3 1e-300", nullptr},
        {"real C3 2.5E3", "real C3 2500"},
        {"real C3 .5", "real C3 0.5"},
        {"read F10", nullptr},
        {"release", nullptr},
        {"quit", nullptr},
        {"quit\r", "quit"},
        {"docpath", nullptr},
        {"document", nullptr},
        {"command 33068", nullptr},
        {"command -2147483648", nullptr},
        {"subscribe", nullptr},
    };
    for (const auto& c : cases) {
        const Parsed p = parseRequest(c.line);
        ASSERT_TRUE(p.request) << c.line << ": " << p.error;
        EXPECT_EQ(formatRequest(*p.request), c.canonical ? c.canonical : c.line);
        // The canonical line parses to itself: a client may send what formatRequest gives.
        EXPECT_EQ(formatRequest(*parseRequest(formatRequest(*p.request)).request),
                  formatRequest(*p.request));
    }
}

TEST(ParseRequest, RefusesMalformedLinesWithTheReason) {
    const struct {
        std::string line;
        const char* reason;  // start of the German error
    } cases[] = {
        {"", "Leere Anfrage"},
        {"\r", "Leere Anfrage"},
        {"hello", "Unbekannte Anfrage: hello"},
        {"INT A1 4", "Unbekannte Anfrage: INT"},
        {" int A1 4", "Unbekannte Anfrage: "},
        {"int A0 4", "Ungültige Zelladresse: A0"},
        {"int a1 4", "Ungültige Zelladresse: a1"},
        {"int A1", "Ungültige ganze Zahl"},
        {"int A1  4", "Ungültige ganze Zahl"},
        {"int A1 4 ", "Ungültige ganze Zahl"},
        {"int A1 +4", "Ungültige ganze Zahl"},
        {"int A1 32768", "Ungültige ganze Zahl"},
        {"int A1 -32769", "Ungültige ganze Zahl"},
        {"int A1 4.5", "Ungültige ganze Zahl"},
        {"real A1 x", "Ungültige Zahl: x"},
        {"real A1 nan", "Ungültige Zahl"},
        {"real A1 inf", "Ungültige Zahl"},
        {"real A1 1e400", "Ungültige Zahl"},
        {"real A1 +1", "Ungültige Zahl"},
        {"real A1 0x10", "Ungültige Zahl"},
        {"real A1 1,5", "Ungültige Zahl"},
        {"read", "Ungültige Zelladresse"},
        {"read A1 A2", "Ungültige Zelladresse"},
        {"command 2147483648", "Ungültige Befehlsnummer"},
        {"command", "Ungültige Befehlsnummer"},
        {"workbook", "Die Anfrage \"workbook\" braucht einen Namen"},
        {"sheet ", "Die Anfrage \"sheet\" braucht einen Namen"},
        {"workbook a\tb", "Ungültiger Name: a?b"},
        {"quit now", "Die Anfrage \"quit\" hat keine Argumente"},
        {"ping ", "Die Anfrage \"ping\" hat keine Argumente"},
    };
    for (const auto& c : cases) {
        const Parsed p = parseRequest(c.line);
        EXPECT_FALSE(p.request) << c.line;
        EXPECT_EQ(p.error.rfind(c.reason, 0), 0u) << c.line << " -> " << p.error;
    }
}

TEST(ParseRequest, LineLimitIsFourKibibytesWithoutTheLineEnd) {
    const std::string name(kMaxLineBytes - 9, 'x');  // "workbook " + name is exactly the limit
    EXPECT_TRUE(parseRequest("workbook " + name).request);
    EXPECT_TRUE(parseRequest("workbook " + name + "\r").request);
    const Parsed tooLong = parseRequest("workbook " + name + "y");
    EXPECT_FALSE(tooLong.request);
    EXPECT_EQ(tooLong.error, "Zeile zu lang (mehr als 4096 Bytes)");
}

TEST(ParseRequest, ErrorsQuoteAShortPrintableExcerptOnly) {
    const Parsed p = parseRequest(std::string("x\x01") + std::string(1000, 'y'));
    ASSERT_FALSE(p.request);
    EXPECT_EQ(p.error, "Unbekannte Anfrage: x?" + std::string(38, 'y') + "...");
}

TEST(ParseReply, TellsOkErrorAndEventsApart) {
    const struct {
        const char* line;
        bool isReply, ok;
        const char* text;
    } cases[] = {
        {"ok", true, true, ""},
        {"ok 45", true, true, "45"},
        {"ok  padded", true, true, " padded"},
        {"error", true, false, ""},
        {"error Kein aktives Dokument", true, false, "Kein aktives Dokument"},
        {"okay", false, false, ""},
        {"* A1 45", false, false, ""},
        {"", false, false, ""},
    };
    for (const auto& c : cases) {
        const auto r = parseReply(c.line);
        ASSERT_EQ(r.has_value(), c.isReply) << c.line;
        if (!r) continue;
        EXPECT_EQ(r->ok, c.ok) << c.line;
        EXPECT_EQ(r->text, c.text) << c.line;
    }
}

TEST(CellEvents, RoundTripIncludingAnEmptiedCell) {
    EXPECT_EQ(formatEvent({0, 1}, "45"), "* A1 45");
    EXPECT_EQ(formatEvent({5, 10}, ""), "* F10");
    EXPECT_EQ(formatEvent({1, 2}, "a\nb"), "* B2 a?b");
    for (const char* line : {"* A1 45", "* F10", "* B2 zwei Worte"}) {
        const auto e = parseEvent(line);
        ASSERT_TRUE(e) << line;
        EXPECT_EQ(formatEvent(e->cell, e->text), line);
        EXPECT_TRUE(isEvent(line));
    }
    EXPECT_FALSE(parseEvent("* A0 1"));
    EXPECT_FALSE(parseEvent("ok 1"));
}

}  // namespace
}  // namespace kinemo::link::protocol
