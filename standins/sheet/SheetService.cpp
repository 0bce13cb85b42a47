#include "SheetService.h"

#include <algorithm>

namespace kinemo::standin {

namespace proto = link::protocol;
using proto::Verb;

SheetService::SheetService(std::string workbook, std::string sheet, Journal& journal)
    : workbook_(std::move(workbook)), sheet_(std::move(sheet)), journal_(journal) {}

bool SheetService::handle(const proto::Request& r, Session& session, std::string& out) {
    operations_.fetch_add(1, std::memory_order_relaxed);
    switch (r.verb) {
        case Verb::Ping:
            out += "ok";
            return true;
        case Verb::Workbook:
            if (r.name != workbook_) {
                out += "error Die Arbeitsmappe \"" + proto::quoteForReply(r.name) +
                       "\" ist nicht geöffnet";
                return true;
            }
            session.workbook = true;
            out += "ok";
            return true;
        case Verb::Sheet:
            if (!session.workbook) {
                out += "error Keine Arbeitsmappe gewählt";
            } else if (r.name != sheet_) {
                out += "error Die Arbeitsmappe \"" + workbook_ + "\" hat kein Tabellenblatt \"" +
                       proto::quoteForReply(r.name) + "\"";
            } else {
                session.sheet = true;
                out += "ok";
            }
            return true;
        case Verb::WriteInt:
        case Verb::WriteReal:
        case Verb::Read: {
            if (!session.sheet) {
                out += "error Kein Tabellenblatt gewählt";
                return true;
            }
            if (r.verb == Verb::Read) {
                if (journal_.active()) journal_.write("read " + link::formatCellAddress(r.cell));
                std::lock_guard<std::mutex> lock(mutex_);
                auto it = cells_.find(key(r.cell));
                out += "ok";
                if (it != cells_.end() && it->second.kind != Cell::Kind::Empty) {
                    out += ' ';
                    out += it->second.display();
                }
                return true;
            }
            Cell value;
            value.kind = r.verb == Verb::WriteInt ? Cell::Kind::Int : Cell::Kind::Real;
            value.intValue = r.intValue;
            value.realValue = r.realValue;
            if (journal_.active())
                journal_.write((r.verb == Verb::WriteInt ? "int " : "real ") +
                               link::formatCellAddress(r.cell) + " " + value.display());
            set(r.cell, std::move(value));
            out += "ok";
            return true;
        }
        case Verb::Release:
            session.workbook = session.sheet = false;
            out += "ok";
            return true;
        case Verb::Quit:
            journal_.write("quit");
            out += "ok";
            return false;
        case Verb::Subscribe:
            session.subscribed = true;
            out += "ok";
            return true;
        case Verb::DocPath:
        case Verb::Document:
        case Verb::Command:
            out += "error Diese Anfrage gilt der CAD-Anwendung, nicht der Tabellenkalkulation";
            return true;
    }
    out += "error Unbekannte Anfrage";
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
    if (server_ && server_->hasSubscribers())
        server_->broadcast(proto::formatEvent(cell, value.display()));
    const auto k = key(cell);
    std::lock_guard<std::mutex> lock(mutex_);
    Cell& slot = cells_[k];
    const bool wasChanged = slot.changed;
    slot = std::move(value);
    slot.changed = true;
    if (!wasChanged) changed_.push_back(k);
}

void SheetService::setByHand(link::CellRef cell, const std::string& text) {
    Cell value;
    value.kind = text.empty() ? Cell::Kind::Empty : Cell::Kind::Text;
    value.text = text;
    set(cell, std::move(value));
}

void SheetService::snapshot(std::string& out) {
    std::vector<std::pair<std::uint32_t, std::string>> all;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& [k, cell] : cells_)
            if (cell.kind != Cell::Kind::Empty) all.emplace_back(k, cell.display());
    }
    std::sort(all.begin(), all.end());
    for (const auto& [k, text] : all) {
        out += proto::formatEvent(
            link::CellRef{static_cast<int>(k & 1023u), static_cast<int>(k >> 10)}, text);
        out += '\n';
    }
}

std::map<std::pair<int, int>, std::string> SheetService::takeChanges() {
    std::map<std::pair<int, int>, std::string> out;
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto k : changed_) {
        Cell& cell = cells_[k];
        cell.changed = false;
        out[{static_cast<int>(k >> 10), static_cast<int>(k & 1023u)}] = cell.display();
    }
    changed_.clear();
    return out;
}

}  // namespace kinemo::standin
