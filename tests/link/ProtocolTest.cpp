/*
 * Tests the line protocol in four parts: requests (parseRequest, formatRequest), replies
 * (parseReply, okReply, errorReply), cell events that start with "*", and LineSplitter, which cuts
 * a byte stream into lines under a length limit. parseRequest yields either a request or a German
 * error. Formatting a request gives a canonical line that must parse back to itself. The split
 * helper appends each piece and then drains next() until it returns nothing, as a reader pulling
 * lines from a socket would.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/Protocol.h"

namespace kinemo::link::protocol {
namespace {

// In the canonical form leading zeros are dropped, an exponent is written out and ".5" becomes
// "0.5". One trailing CR is removed and names may contain spaces. An int must fit in int16, while
// a command number may go down to the int32 minimum.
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

// The reason is compared as a prefix only. Keywords are case sensitive, and a leading space makes
// the keyword empty. A doubled or trailing space spoils an integer. Reals refuse a plus sign, hex,
// a comma, nan, inf and overflow. A tab in a name is quoted as "?".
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
        // rfind with position 0 returns 0 only when the error starts with the reason.
        EXPECT_EQ(p.error.rfind(c.reason, 0), 0u) << c.line << " -> " << p.error;
    }
}

// kMaxLineBytes is 4096, as the message states. A name of kMaxLineBytes - 9 bytes after "workbook
// " makes the line exactly the limit. A trailing CR is not counted, and one more byte of content
// is refused.
TEST(ParseRequest, LineLimitIsFourKibibytesWithoutTheLineEnd) {
    const std::string name(kMaxLineBytes - 9, 'x');  // "workbook " + name is exactly the limit
    EXPECT_TRUE(parseRequest("workbook " + name).request);
    EXPECT_TRUE(parseRequest("workbook " + name + "\r").request);
    const Parsed tooLong = parseRequest("workbook " + name + "y");
    EXPECT_FALSE(tooLong.request);
    EXPECT_EQ(tooLong.error, "Zeile zu lang (mehr als 4096 Bytes)");
}

// The excerpt replaces the control byte with "?" and stops after forty characters ("x?" plus 38
// y), then appends "...".
TEST(ParseRequest, ErrorsQuoteAShortPrintableExcerptOnly) {
    const Parsed p = parseRequest(std::string("x\x01") + std::string(1000, 'y'));
    ASSERT_FALSE(p.request);
    EXPECT_EQ(p.error, "Unbekannte Anfrage: x?" + std::string(38, 'y') + "...");
}

// "ok" or "error" must stand alone or be followed by a space. Only that single space is removed,
// so " padded" keeps its own leading space. "okay", event lines and an empty line are not replies.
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

// The column is zero-based and the row one-based, so {5, 10} gives "F10". Empty text leaves no
// trailing space, and a newline is sent as "?".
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

TEST(Replies, AreTheLinesTheClientParses) {
    EXPECT_EQ(okReply(), "ok");
    EXPECT_EQ(okReply("44.75"), "ok 44.75");
    EXPECT_EQ(errorReply("Kein Tabellenblatt gewählt"), "error Kein Tabellenblatt gewählt");
    EXPECT_EQ(parseReply(okReply("a b"))->text, "a b");
    EXPECT_FALSE(parseReply(errorReply("x"))->ok);
}

// What the splitter gives for a stream, cut into the given pieces: "!" for a too-long report.
std::vector<std::string> split(std::size_t max, const std::vector<std::string>& pieces) {
    // Every complete line is drained after each append, so lines come out as soon as their end
    // arrives.
    LineSplitter s(max);
    std::vector<std::string> out;
    for (const auto& piece : pieces) {
        s.append(piece);
        while (const auto line = s.next())
            out.push_back(line->tooLong ? "!" : std::string(line->text));
    }
    return out;
}

// Each case runs twice, once cut as given and once as a single piece, and both runs must give the
// same lines. The splitter keeps a CR in the text and does not count it against the limit:
// "12345678\r" passes, while "123456789\r" is too long.
TEST(LineSplitter, GivesTheSameLinesHoweverTheStreamIsCut) {
    using V = std::vector<std::string>;
    const struct {
        V pieces;
        V lines;
    } cases[] = {
        {{"ping\nread A1\n"}, {"ping", "read A1"}},
        {{"pi", "ng", "\nre", "ad A1\npar"}, {"ping", "read A1"}},  // "par" waits for its end
        {{"quit\r\n", "\n"}, {"quit\r", ""}},
        // Limit 8: eight bytes are a line, with or without CR; nine are too long.
        {{"12345678\n12345678\r\n123456789\n"}, {"12345678", "12345678\r", "!"}},
        // Too long is reported once, as soon as it shows, and the rest of the line skipped.
        {{"1234567890", "abcdef", "ghi\nok\n"}, {"!", "ok"}},
        {{"123456789\r", "x", "\nok\n"}, {"!", "ok"}},
        {{"12345678\r", "\nok\n"}, {"12345678\r", "ok"}},
    };
    for (const auto& c : cases) {
        std::string joined;
        for (const auto& p : c.pieces) joined += p;
        SCOPED_TRACE(joined);
        EXPECT_EQ(split(8, c.pieces), c.lines);
        EXPECT_EQ(split(8, {joined}), c.lines);
    }
}

// 1000 pieces of 1000 bytes with no newline stream in. The too-long line is reported once, and the
// buffer stays bounded while the rest of that line is thrown away. The "ping" after the newline
// then comes out whole.
TEST(LineSplitter, HoldsNoMoreThanOneLineWhileALongOneStreamsIn) {
    LineSplitter s;  // the protocol's limit
    std::size_t reports = 0;
    for (int i = 0; i < 1000; ++i) {
        s.append(std::string(1000, 'x'));
        while (const auto line = s.next()) reports += line->tooLong;
        // The bound is checked after every append, not only at the end.
        EXPECT_LE(s.buffered(), kMaxLineBytes + 1);
    }
    s.append("\nping\n");
    const auto next = s.next();
    ASSERT_TRUE(next);
    EXPECT_EQ(next->text, "ping");
    EXPECT_EQ(reports, 1u);
}

}  // namespace
}  // namespace kinemo::link::protocol
