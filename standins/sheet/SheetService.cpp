/*
 * Keeps one workbook's single sheet as a map from packed row and column keys to cells, and answers
 * protocol requests on the server thread. Every write goes through set, which broadcasts the new
 * text to subscribers, stores the cell and queues its key for the window. catchUp walks the same
 * key order, so a key doubles as a subscriber's catch-up position. The mutex guards the map and
 * the change list, because the window's thread reads them through takeChanges.
 */
#include "sheet/SheetService.h"

#include <algorithm>

namespace kinemo::standin {

namespace proto = link::protocol;
using proto::Verb;

SheetService::SheetService(std::string workbook, std::string sheet, Journal& journal)
    : workbook_(std::move(workbook)), sheet_(std::move(sheet)), journal_(journal) {}

bool SheetService::handle(const proto::Request& r, Session& session, std::string& out) {
    // Counts every request, rejected ones included, for the window's status bar.
    operations_.fetch_add(1, std::memory_order_relaxed);
    switch (r.verb) {
        case Verb::Ping:
            out += proto::okReply();
            return true;
        case Verb::Workbook:
            if (r.name != workbook_) {
                out += proto::errorReply("Die Arbeitsmappe \"" + proto::quoteForReply(r.name) +
                                         "\" ist nicht geöffnet");
                return true;
            }
            session.workbook = true;
            out += proto::okReply();
            return true;
        case Verb::Sheet:
            // The workbook has to be chosen before the sheet: a matching sheet name alone is
            // refused.
            if (!session.workbook) {
                out += proto::errorReply("Keine Arbeitsmappe gewählt");
            } else if (r.name != sheet_) {
                out += proto::errorReply("Die Arbeitsmappe \"" + workbook_ +
                                         "\" hat kein Tabellenblatt \"" +
                                         proto::quoteForReply(r.name) + "\"");
            } else {
                session.sheet = true;
                out += proto::okReply();
            }
            return true;
        case Verb::WriteInt:
        case Verb::WriteReal:
        case Verb::Read: {
            if (!session.sheet) {
                out += proto::errorReply("Kein Tabellenblatt gewählt");
                return true;
            }
            // The journal line is the request's own canonical line.
            if (journal_.active()) journal_.write(proto::formatRequest(r));
            // The lock is needed because takeChanges reads the same map from the window's thread.
            // An absent cell and a cleared cell both read as ok with empty text.
            if (r.verb == Verb::Read) {
                std::lock_guard<std::mutex> lock(mutex_);
                auto it = cells_.find(key(r.cell));
                const bool empty = it == cells_.end() || it->second.kind == Cell::Kind::Empty;
                out += proto::okReply(empty ? std::string() : it->second.display());
                return true;
            }
            Cell value;
            // Both values are copied, and kind decides which one display() uses.
            value.kind = r.verb == Verb::WriteInt ? Cell::Kind::Int : Cell::Kind::Real;
            value.intValue = r.intValue;
            value.realValue = r.realValue;
            set(r.cell, std::move(value));
            out += proto::okReply();
            return true;
        }
        case Verb::Release:
            // Clears both choices, so cell requests fail until Workbook and Sheet are sent again.
            // A subscription stays.
            session.workbook = session.sheet = false;
            out += proto::okReply();
            return true;
        case Verb::Quit:
            journal_.write(proto::formatRequest(r));
            out += proto::okReply();
            // False tells the server that the application ends after this reply.
            return false;
        // Only marks the session; no cell lines are added here.
        case Verb::Subscribe:
            session.subscribed = true;
            out += proto::okReply();
            return true;
        case Verb::DocPath:
        case Verb::Document:
        case Verb::Command:
            // These verbs belong to the CAD application; the connection stays open after the
            // error.
            out += proto::errorReply(
                "Diese Anfrage gilt der CAD-Anwendung, nicht der Tabellenkalkulation");
            return true;
    }
    out += proto::errorReply("Unbekannte Anfrage");
    return true;
}

std::string SheetService::Cell::display() const {
    switch (kind) {
        case Kind::Empty:
            return {};
        case Kind::Int:
            return std::to_string(intValue);
        case Kind::Real:
            return link::formatReal(realValue);
        case Kind::Text:
            return text;
    }
    return {};
}

void SheetService::set(link::CellRef cell, Cell value) {
    const auto k = key(cell);
    // Broadcast goes out before the mutex is taken, so the lock is never held while lines are
    // queued for subscribers.
    if (server_ && server_->hasSubscribers())
        server_->broadcast(k, proto::formatEvent(cell, value.display()));
    std::lock_guard<std::mutex> lock(mutex_);
    Cell& slot = cells_[k];
    // changed_ holds each key at most once. Two writes to A1 before takeChanges leave one entry
    // that carries the second value.
    const bool wasChanged = slot.changed;
    slot = std::move(value);
    slot.changed = true;
    if (!wasChanged) changed_.push_back(k);
}

void SheetService::setByHand(link::CellRef cell, const std::string& text) {
    Cell value;
    // Clearing a cell by hand makes it Empty, which Read answers with empty text and catchUp
    // skips.
    value.kind = text.empty() ? Cell::Kind::Empty : Cell::Kind::Text;
    value.text = text;
    set(cell, std::move(value));
}

std::optional<std::uint64_t> SheetService::catchUp(std::uint64_t from, std::string& out,
                                                   std::size_t budget) {
    // The budget counts only bytes added from here. The check comes before each cell, so the last
    // line written may cross the budget.
    const std::size_t end = out.size() + budget;
    std::lock_guard<std::mutex> lock(mutex_);
    // Positions are keys, clamped to 32 bits. lower_bound starts at the first cell at or after
    // from. If the budget runs out after A1 (key 1024), the next call resumes at B1 (key 1025).
    auto it = cells_.lower_bound(static_cast<std::uint32_t>(std::min<std::uint64_t>(from, ~0u)));
    for (; it != cells_.end() && out.size() < end; ++it) {
        if (it->second.kind == Cell::Kind::Empty) continue;
        out += proto::formatEvent(cellOf(it->first), it->second.display());
        out += '\n';
    }
    // nullopt only once the whole map has been walked.
    if (it == cells_.end()) return std::nullopt;
    return it->first;
}

std::map<std::pair<int, int>, std::string> SheetService::takeChanges() {
    std::map<std::pair<int, int>, std::string> out;
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto k : changed_) {
        Cell& cell = cells_[k];
        cell.changed = false;
        // Key 2049 = 2 × 1024 + 1 gives row 2 and column 1, which the window shows as B2.
        out[{static_cast<int>(k >> 10), static_cast<int>(k & 1023u)}] = cell.display();
    }
    changed_.clear();
    return out;
}

}  // namespace kinemo::standin
