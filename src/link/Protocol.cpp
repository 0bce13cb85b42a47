/*
 * Defines the line protocol to the applications: a request is one line made of a verb and
 * blank-separated arguments, parsed into a Request or a German error text, and appendRequest
 * writes a Request back as such a line. Replies are "ok" or "error" with an optional rest, and
 * cell events are lines starting "* " followed by an address and its text. LineSplitter cuts a
 * received byte stream into lines, reporting an over-long line once and dropping its bytes up to
 * the next newline. Text quoted into replies has control bytes replaced and is cut to a length.
 */
#include "link/Protocol.h"

#include <array>
#include <charconv>
#include <cmath>

namespace kinemo::link::protocol {

namespace {

// Shortest decimal text (for a double: the shortest that reads back to the same number).
template <typename Number>
void appendNumber(std::string& out, Number value) {
    // 32 bytes hold the text of any int16, int32 or shortest double; to_chars' ptr marks where its
    // output ends.
    std::array<char, 32> buf{};
    out.append(buf.data(), std::to_chars(buf.data(), buf.data() + buf.size(), value).ptr);
}

Parsed fail(std::string message) {
    return Parsed{std::nullopt, std::move(message)};
}

Parsed ok(Request r) {
    return Parsed{std::move(r), {}};
}

// Splits "verb rest" at the first blank; rest is empty when there is none.
std::pair<std::string_view, std::string_view> splitFirst(std::string_view s) {
    // Example: "int A1 5" gives "int" and "A1 5", while "ping " gives "ping" and an empty rest.
    const auto blank = s.find(' ');
    if (blank == std::string_view::npos) return {s, {}};
    return {s.substr(0, blank), s.substr(blank + 1)};
}

bool hasControlBytes(std::string_view s) {
    for (const char c : s)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return true;
    return false;
}

template <typename Int>
std::optional<Int> parseInteger(std::string_view s) {
    // from_chars takes no '+' and no blanks; a lone "-" or "" fails as well.
    Int value{};
    const auto res = std::from_chars(s.data(), s.data() + s.size(), value);
    // Trailing text ("12x") or a value outside Int's range (40000 for int16) leaves ec set or ptr
    // short, and the parse fails.
    if (res.ec != std::errc() || res.ptr != s.data() + s.size()) return std::nullopt;
    return value;
}

std::optional<double> parseReal(std::string_view s) {
    // Plain decimal or exponent form only: no "+", no hex, no inf or nan.
    if (s.empty() || s.front() == '+') return std::nullopt;
    double value = 0;
    const auto res =
        std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    if (res.ec != std::errc() || res.ptr != s.data() + s.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

Parsed noArguments(std::string_view verb, std::string_view line, Verb v) {
    // Any text after the verb, even a single blank, makes the lengths differ, so "ping " fails.
    if (line.size() != verb.size())
        return fail("Die Anfrage \"" + std::string(verb) + "\" hat keine Argumente");
    Request r;
    r.verb = v;
    return ok(std::move(r));
}

Parsed named(std::string_view verb, std::string_view rest, Verb v) {
    if (rest.empty()) return fail("Die Anfrage \"" + std::string(verb) + "\" braucht einen Namen");
    // The name is the whole rest, blanks included, so "sheet Tabelle 1" names "Tabelle 1".
    if (hasControlBytes(rest)) return fail("Ungültiger Name: " + quoteForReply(rest));
    Request r;
    r.verb = v;
    r.name = std::string(rest);
    return ok(std::move(r));
}

std::optional<CellRef> cellArgument(std::string_view text, std::string& error) {
    auto ref = parseCellAddress(text);
    // Sets error only on failure, for the caller to return.
    if (!ref) error = "Ungültige Zelladresse: " + quoteForReply(text);
    return ref;
}

}  // namespace

Parsed parseRequest(std::string_view line) {
    // The CR of a "\r\n" ending is removed before the length check, so both line endings have the
    // same limit.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() > kMaxLineBytes) return fail(lineTooLong());
    if (line.empty()) return fail("Leere Anfrage");
    const auto [verb, rest] = splitFirst(line);

    if (verb == "int" || verb == "real") {
        // For writes, rest splits again into cell and value; "int A1" leaves the value empty, and
        // the number parse rejects it.
        const auto [cellText, valueText] = splitFirst(rest);
        std::string error;
        const auto cell = cellArgument(cellText, error);
        if (!cell) return fail(std::move(error));
        Request r;
        r.cell = *cell;
        if (verb == "int") {
            const auto v = parseInteger<std::int16_t>(valueText);
            if (!v)
                return fail("Ungültige ganze Zahl (-32768 bis 32767): " + quoteForReply(valueText));
            r.verb = Verb::WriteInt;
            r.intValue = *v;
        } else {
            const auto v = parseReal(valueText);
            if (!v) return fail("Ungültige Zahl: " + quoteForReply(valueText));
            r.verb = Verb::WriteReal;
            r.realValue = *v;
        }
        return ok(std::move(r));
    }
    if (verb == "read") {
        std::string error;
        const auto cell = cellArgument(rest, error);
        if (!cell) return fail(std::move(error));
        Request r;
        r.verb = Verb::Read;
        r.cell = *cell;
        return ok(std::move(r));
    }
    if (verb == "command") {
        // An absent number gives an empty rest, which parseInteger rejects.
        const auto v = parseInteger<std::int32_t>(rest);
        if (!v) return fail("Ungültige Befehlsnummer: " + quoteForReply(rest));
        Request r;
        r.verb = Verb::Command;
        r.command = *v;
        return ok(std::move(r));
    }
    if (verb == "workbook") return named(verb, rest, Verb::Workbook);
    if (verb == "sheet") return named(verb, rest, Verb::Sheet);
    // Verbs are compared exactly, so "PING" is unknown.
    if (verb == "ping") return noArguments(verb, line, Verb::Ping);
    if (verb == "release") return noArguments(verb, line, Verb::Release);
    if (verb == "quit") return noArguments(verb, line, Verb::Quit);
    if (verb == "docpath") return noArguments(verb, line, Verb::DocPath);
    if (verb == "document") return noArguments(verb, line, Verb::Document);
    if (verb == "subscribe") return noArguments(verb, line, Verb::Subscribe);
    return fail("Unbekannte Anfrage: " + quoteForReply(verb));
}

namespace {

void appendCell(std::string& out, CellRef cell) {
    const int c = cell.column + 1;
    // Uses the same letters as formatCellAddress, appended straight into out; row 1 of column 0
    // gives "A1".
    if (c > 26) out += static_cast<char>('A' + (c - 1) / 26 - 1);
    out += static_cast<char>('A' + (c - 1) % 26);
    appendNumber(out, cell.row);
}

}  // namespace

// Writes the line without a line end; names are appended as they are, unquoted.
void appendRequest(std::string& out, const Request& r) {
    switch (r.verb) {
        case Verb::Ping:
            out += "ping";
            return;
        case Verb::Workbook:
            out += "workbook ";
            out += r.name;
            return;
        case Verb::Sheet:
            out += "sheet ";
            out += r.name;
            return;
        case Verb::WriteInt:
            out += "int ";
            appendCell(out, r.cell);
            out += ' ';
            appendNumber(out, r.intValue);
            return;
        case Verb::WriteReal:
            out += "real ";
            appendCell(out, r.cell);
            out += ' ';
            appendNumber(out, r.realValue);
            return;
        case Verb::Read:
            out += "read ";
            appendCell(out, r.cell);
            return;
        case Verb::Release:
            out += "release";
            return;
        case Verb::Quit:
            out += "quit";
            return;
        case Verb::DocPath:
            out += "docpath";
            return;
        case Verb::Document:
            out += "document";
            return;
        case Verb::Command:
            out += "command ";
            appendNumber(out, r.command);
            return;
        case Verb::Subscribe:
            out += "subscribe";
            return;
    }
}

std::string formatRequest(const Request& r) {
    std::string out;
    appendRequest(out, r);
    return out;
}

std::string lineTooLong() {
    return "Zeile zu lang (mehr als " + std::to_string(kMaxLineBytes) + " Bytes)";
}

std::string okReply(std::string_view value) {
    // An empty value gives a bare "ok", which parseReply reads back as success with an empty
    // value.
    if (value.empty()) return "ok";
    std::string out = "ok ";
    out += value;
    return out;
}

std::string errorReply(std::string_view message) {
    std::string out = "error ";
    out += message;
    return out;
}

std::string quoteForReply(std::string_view text, std::size_t maxBytes) {
    std::string out;
    const bool cut = text.size() > maxBytes;
    if (cut) text = text.substr(0, maxBytes);
    out.reserve(text.size() + 3);
    // Example: "a\tb" becomes "a?b"; a text over maxBytes is cut to maxBytes bytes and gets "...",
    // so the result may be three bytes longer than maxBytes.
    for (const char c : text) out += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
    if (cut) out += "...";
    return out;
}

// Returns the next whole line as a view into buf_, valid until buf_ next changes. start_ is the
// offset of the first unreturned byte, scanned_ counts the bytes after it already searched without
// finding a newline, and skipping_ is set while the rest of a reported too-long line is being
// dropped.
std::optional<LineSplitter::Line> LineSplitter::next() {
    for (;;) {
        const std::size_t nl = buf_.find('\n', start_ + scanned_);
        if (nl == std::string::npos) {
            // On the next call, only bytes added after this point are searched.
            scanned_ = buf_.size() - start_;
            // A line may end in "\r\n", so one byte more than the limit is still no proof.
            const bool overflow = !skipping_ && scanned_ > max_ + 1;
            // Example with max_ 10: twelve buffered bytes without a newline exceed 11, so the line
            // is reported too long once and cleared; once "xyz\nping\n" follows, "xyz" is dropped
            // up to its newline and "ping" is returned.
            if (overflow || skipping_) {
                skipping_ = true;
                buf_.clear();
                scanned_ = 0;
            } else {
                buf_.erase(0,
                           start_);  // what is left holds no "\n": the next search starts after it
            }
            start_ = 0;
            if (overflow) return Line{{}, true};
            return std::nullopt;
        }
        std::string_view text(buf_.data() + start_, nl - start_);
        start_ = nl + 1;
        scanned_ = 0;
        if (skipping_) {
            skipping_ = false;  // the end of a line already reported
            continue;
        }
        const std::size_t cr = !text.empty() && text.back() == '\r' ? 1 : 0;
        // A too-long line that arrived whole is reported here without entering skipping, since its
        // end has already been seen.
        if (text.size() - cr > max_) return Line{{}, true};
        return Line{text, false};
    }
}

void LineSplitter::clear() {
    // Clears skipping_ too, so bytes arriving after a clear start a fresh line.
    buf_.clear();
    start_ = scanned_ = 0;
    skipping_ = false;
}

std::optional<Reply> parseReply(std::string_view line) {
    if (line == "ok") return Reply{true, {}};
    // substr clamps on short lines, so "o" and "okay" fail every test and give nullopt.
    if (line.substr(0, 3) == "ok ") return Reply{true, line.substr(3)};
    if (line == "error") return Reply{false, {}};
    if (line.substr(0, 6) == "error ") return Reply{false, line.substr(6)};
    return std::nullopt;
}

std::optional<CellEvent> parseEvent(std::string_view line) {
    // The text is everything after the address's first blank, blanks included; with no blank it is
    // empty.
    if (line.substr(0, 2) != "* ") return std::nullopt;
    const auto [cellText, text] = splitFirst(line.substr(2));
    const auto cell = parseCellAddress(cellText);
    if (!cell) return std::nullopt;
    return CellEvent{*cell, text};
}

std::string formatEvent(CellRef cell, std::string_view text) {
    std::string out = "* " + formatCellAddress(cell);
    if (!text.empty()) {
        out += ' ';
        // Empty text gives just "* A1"; any other text has its control bytes replaced and is cut
        // at kMaxLineBytes.
        out += quoteForReply(text, kMaxLineBytes);
    }
    return out;
}

}  // namespace kinemo::link::protocol
