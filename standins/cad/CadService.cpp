#include "cad/CadService.h"

namespace kinemo::standin {

namespace proto = link::protocol;
using proto::Verb;

namespace {

// Folder part of a path: "/a/b.x" gives "/a", "/b.x" gives "/" so the root keeps its separator,
// and a name with no slash gives an empty folder.
std::string folderOf(const std::string& document) {
    const auto slash = document.rfind('/');
    if (slash == std::string::npos) return {};
    if (slash == 0) return "/";
    return document.substr(0, slash);
}

}  // namespace

// folder_ is derived from document_, not from the moved-from parameter; this works because
// document_ is declared before folder_.
CadService::CadService(std::string document, Journal& journal)
    : document_(std::move(document)), folder_(folderOf(document_)), journal_(journal) {}

bool CadService::handle(const proto::Request& r, Session&, std::string& out) {
    switch (r.verb) {
        case Verb::Ping:
            out += proto::okReply();
            return true;
        case Verb::DocPath:
        case Verb::Document:
            if (document_.empty()) {
                out += proto::errorReply("Kein aktives Dokument");
            } else {
                // DocPath answers with the folder and Document with the full path; both fail alike
                // when there is no document.
                out += proto::okReply(r.verb == Verb::DocPath ? folder_ : document_);
            }
            return true;
        case Verb::Command:
            // Journalled before the callback runs, so the line is there even if the callback does
            // more.
            journal_.write("command " + std::to_string(r.command));
            if (onCommand) onCommand(r.command);
            out += proto::okReply();
            return true;
        case Verb::Read: {
            // The model's view of the cell, as followed from the spreadsheet; not journalled,
            // since it asks nothing of the spreadsheet.
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = followed_.find({r.cell.row, r.cell.column});
            // A cell never followed still answers ok, with empty text rather than an error.
            out += proto::okReply(it != followed_.end() ? std::string_view(it->second)
                                                        : std::string_view());
            return true;
        }
        case Verb::Quit:
            journal_.write("quit");
            out += proto::okReply();
            // The reply is written before false is returned, so the client still gets its answer
            // to Quit.
            return false;
        case Verb::Release:
            out += proto::okReply();
            return true;
        case Verb::Workbook:
        case Verb::Sheet:
        case Verb::WriteInt:
        case Verb::WriteReal:
        case Verb::Subscribe:
            out += proto::errorReply(
                "Diese Anfrage gilt der Tabellenkalkulation, nicht der CAD-Anwendung");
            return true;
    }
    // Reached only for a verb value outside the cases above, since every case returns.
    out += proto::errorReply("Unbekannte Anfrage");
    return true;
}

void CadService::follow(link::CellRef cell, std::string_view text) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A later change of the same cell replaces the earlier text.
    followed_[{cell.row, cell.column}] = std::string(text);
}

}  // namespace kinemo::standin
