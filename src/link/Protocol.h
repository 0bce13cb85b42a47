#pragma once

// The line protocol between Kinemo and the stand-in applications: one request a line, one reply
// a line ("ok", "ok VALUE", "error MESSAGE"), and on a subscribed connection event lines that
// begin with "*". Pure functions only, shared by the client, the stand-ins and the fuzz target.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "link/CellAddress.h"

namespace kinemo::link::protocol {

// Longest request line (without its newline) a server takes.
inline constexpr std::size_t kMaxLineBytes = 4096;
// The error a server sends to a connection beyond its last place, just before closing it.
inline constexpr std::string_view kTooManyConnections = "Zu viele Verbindungen";

enum class Verb {
    Ping,       // ping                -> ok
    Workbook,   // workbook NAME       -> ok | error (no such workbook open)
    Sheet,      // sheet NAME          -> ok | error (no workbook chosen, no such sheet)
    WriteInt,   // int CELL VALUE      -> ok   (VALUE: -32768..32767)
    WriteReal,  // real CELL VALUE     -> ok   (VALUE: finite decimal number)
    Read,       // read CELL           -> ok TEXT
    Release,    // release             -> ok   (drops the chosen workbook and sheet)
    Quit,       // quit                -> ok, then the application ends without saving
    DocPath,    // docpath             -> ok FOLDER | error (no active document)
    Document,   // document            -> ok FILE | error (no active document)
    Command,    // command NUMBER      -> ok   (NUMBER: 32-bit integer)
    Subscribe,  // subscribe           -> ok, then "* CELL TEXT" for every cell change
};

struct Request {
    Verb verb = Verb::Ping;
    std::string name;  // Workbook, Sheet
    CellRef cell;      // WriteInt, WriteReal, Read
    std::int16_t intValue = 0;
    double realValue = 0;
    std::int32_t command = 0;
};

// A request, or the German reason why the line is not one (the text after "error ").
struct Parsed {
    std::optional<Request> request;
    std::string error;
};

// line: one request without its newline; a trailing carriage return is tolerated.
Parsed parseRequest(std::string_view line);

// The request's canonical line, without newline ("int A1 45", "real B2 0.1"). Parsing it
// gives the same request back. This is also the line both stand-ins journal.
std::string formatRequest(const Request& request);
// The same, appended to out (a client queues many requests into one buffer).
void appendRequest(std::string& out, const Request& request);

// The reason given for a line longer than kMaxLineBytes.
std::string lineTooLong();

// Reply lines as a server sends them, without newline: "ok", "ok VALUE", "error MESSAGE".
std::string okReply(std::string_view value = {});
std::string errorReply(std::string_view message);

// Text safe to quote in a one-line reply: control bytes become '?', cut to maxBytes.
std::string quoteForReply(std::string_view text, std::size_t maxBytes = 40);

// A reply line seen by a client: ok with its value (empty for a bare "ok"), or error with its
// message. nullopt for an event line or a line that is neither.
struct Reply {
    bool ok = false;
    std::string_view text;
};
std::optional<Reply> parseReply(std::string_view line);

// An event line "* CELL TEXT" (TEXT may be empty: "* A1").
struct CellEvent {
    CellRef cell;
    std::string_view text;
};
inline bool isEvent(std::string_view line) {
    return !line.empty() && line.front() == '*';
}
std::optional<CellEvent> parseEvent(std::string_view line);
std::string formatEvent(CellRef cell, std::string_view text);
// The longest event line a follower keeps: "* ", the cell, a space and a text that was at most
// a line itself, with room to spare. A longer line is no event of a sheet.
inline constexpr std::size_t kMaxEventBytes = kMaxLineBytes + 64;

// Splits the bytes of a connection into lines as they arrive, however they were cut up on
// the way. A line longer than maxBytes (without its "\n" and a "\r" before it) is reported
// once as too long, as soon as that shows, and the rest of it up to its line end is skipped.
class LineSplitter {
public:
    explicit LineSplitter(std::size_t maxBytes = kMaxLineBytes) : max_(maxBytes) {}

    void append(std::string_view bytes) { buf_.append(bytes); }

    struct Line {
        std::string_view text;  // without "\n"; empty when too long
        bool tooLong = false;
    };
    // The next complete line, valid until the next call; nullopt when none is buffered.
    std::optional<Line> next();
    // Bytes held, taken lines not counted.
    std::size_t buffered() const { return buf_.size() - start_; }
    void clear();

private:
    std::string buf_;
    std::size_t start_ = 0;    // first byte not taken yet
    std::size_t scanned_ = 0;  // bytes from start_ on that hold no "\n"
    bool skipping_ = false;    // inside a line already reported as too long
    std::size_t max_;
};

}  // namespace kinemo::link::protocol
