#include "SheetService.h"

#include <algorithm>

namespace kinemo::standin {

namespace proto = link::protocol;
using proto::Verb;

SheetService::SheetService(std::string workbook, std::string sheet, Journal& journal)
    : workbook_(std::move(workbook)), sheet_(std::move(sheet)), journal_(journal) {}

bool SheetService::handle(const proto::Request& r, Session& session, std::string& reply) {
    operations_.fetch_add(1, std::memory_order_relaxed);
    switch (r.verb) {
        case Verb::Ping:
            reply = "ok";
            return true;
        case Verb::Workbook:
            if (r.name != workbook_) {
                reply = "error Die Arbeitsmappe \"" + proto::quoteForReply(r.name) +
                        "\" ist nicht geöffnet";
                return true;
            }
            session.workbook = true;
            reply = "ok";
            return true;
        case Verb::Sheet:
            if (!session.workbook) {
                reply = "error Keine Arbeitsmappe gewählt";
            } else if (r.name != sheet_) {
                reply = "error Die Arbeitsmappe \"" + workbook_ + "\" hat kein Tabellenblatt \"" +
                        proto::quoteForReply(r.name) + "\"";
            } else {
                session.sheet = true;
                reply = "ok";
            }
            return true;
        case Verb::WriteInt:
        case Verb::WriteReal:
        case Verb::Read: {
            if (!session.sheet) {
                reply = "error Kein Tabellenblatt gewählt";
                return true;
            }
            const std::string address = link::formatCellAddress(r.cell);
            if (r.verb == Verb::Read) {
                journal_.write("read " + address);
                std::lock_guard<std::mutex> lock(mutex_);
                auto it = cells_.find(key(r.cell));
                reply = "ok";
                if (it != cells_.end() && !it->second.empty()) reply += " " + it->second;
                return true;
            }
            std::string text = r.verb == Verb::WriteInt ? std::to_string(r.intValue)
                                                        : link::formatReal(r.realValue);
            journal_.write((r.verb == Verb::WriteInt ? "int " : "real ") + address + " " + text);
            set(r.cell, std::move(text));
            reply = "ok";
            return true;
        }
        case Verb::Release:
            session.workbook = session.sheet = false;
            reply = "ok";
            return true;
        case Verb::Quit:
            journal_.write("quit");
            reply = "ok";
            return false;
        case Verb::Subscribe:
            session.subscribed = true;
            reply = "ok";
            return true;
        case Verb::DocPath:
        case Verb::Document:
        case Verb::Command:
            reply = "error Diese Anfrage gilt der CAD-Anwendung, nicht der Tabellenkalkulation";
            return true;
    }
    reply = "error Unbekannte Anfrage";
    return true;
}

void SheetService::set(link::CellRef cell, std::string text) {
    if (server_ && server_->hasSubscribers()) server_->broadcast(proto::formatEvent(cell, text));
    const auto k = key(cell);
    std::lock_guard<std::mutex> lock(mutex_);
    cells_[k] = std::move(text);
    changed_.insert(k);
}

void SheetService::setByHand(link::CellRef cell, const std::string& text) {
    set(cell, text);
}

void SheetService::snapshot(std::string& out) {
    std::vector<std::pair<std::uint32_t, std::string>> all;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        all.assign(cells_.begin(), cells_.end());
    }
    std::sort(all.begin(), all.end());
    for (const auto& [k, text] : all) {
        if (text.empty()) continue;
        out += proto::formatEvent(
            link::CellRef{static_cast<int>(k & 1023u), static_cast<int>(k >> 10)}, text);
        out += '\n';
    }
}

std::map<std::pair<int, int>, std::string> SheetService::takeChanges() {
    std::map<std::pair<int, int>, std::string> out;
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto k : changed_)
        out[{static_cast<int>(k >> 10), static_cast<int>(k & 1023u)}] = cells_[k];
    changed_.clear();
    return out;
}

}  // namespace kinemo::standin
