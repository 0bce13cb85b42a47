/*
 * In-memory versions of the sheet and CAD link interfaces. They all work on one MemoryOffice,
 * which holds the cells, the journal, the known workbooks and sheets, and flags for running
 * applications, the active document and the connection. MemoryRegistry hands out an application
 * only while its flag is set. Workbook and worksheet lookups then check only that the name is
 * known, and every worksheet reads and writes the same cells map. Each cell operation, each quit
 * and each command appends the request line that protocol::formatRequest produces for it. Tests
 * can then read that journal back, filtered by its first word through journalOf.
 */
#include "support/Memory.h"

#include "link/Cells.h"
#include "link/Messages.h"
#include "link/Protocol.h"

namespace kinemo::link {

namespace {

using protocol::Request;
using protocol::Verb;

// Journal lines are the request lines a stand-in would have received and journalled.
std::string journalLine(Verb verb) {
    Request r;
    r.verb = verb;
    return protocol::formatRequest(r);
}

// Every sheet object shares the office's single cells map, so two sheet names see the same cells.
class MemorySheet : public Worksheet {
public:
    explicit MemorySheet(MemoryOffice& o) : o_(o) {}
    void writeInt(const std::string& cell, std::int16_t value) override {
        // request may throw before anything is stored, so a failing cell leaves both the cells and
        // the journal unchanged.
        Request r = request(Verb::WriteInt, "Schreiben", cell);
        r.intValue = value;
        o_.cells[cell] = std::to_string(value);
        o_.journal.push_back(protocol::formatRequest(r));
    }
    void writeReal(const std::string& cell, double value) override {
        Request r = request(Verb::WriteReal, "Schreiben", cell);
        r.realValue = value;
        // The cell keeps the text formatReal gives, which is the same text readText later returns.
        o_.cells[cell] = formatReal(value);
        o_.journal.push_back(protocol::formatRequest(r));
    }
    std::string readText(const std::string& cell) override {
        // A read is journalled even for a cell never written, which yields an empty string.
        o_.journal.push_back(protocol::formatRequest(request(Verb::Read, "Lesen", cell)));
        auto it = o_.cells.find(cell);
        return it == o_.cells.end() ? std::string() : it->second;
    }
    void sync() override { ++o_.syncs; }

private:
    // The request for a cell operation, failing as a stand-in would: gone, or a cell it
    // does not know.
    Request request(Verb verb, const char* op, const std::string& cell) {
        // The connection check comes first, so once the office is gone even a malformed address
        // reports the disconnection.
        if (o_.gone) throw LinkError(cellOperationFailed(op, cell, "Verbindung getrennt"));
        const auto ref = parseCellAddress(cell);
        if (!ref)
            throw LinkError(cellOperationFailed(
                op, cell, "Ungültige Zelladresse: " + protocol::quoteForReply(cell)));
        Request r;
        r.verb = verb;
        r.cell = *ref;
        return r;
    }
    // This is a reference, so the MemoryOffice must outlive every object built on it.
    MemoryOffice& o_;
};

class MemoryBook : public Workbook {
public:
    explicit MemoryBook(MemoryOffice& o) : o_(o) {}
    std::shared_ptr<Worksheet> worksheet(const std::string& name) override {
        // Only the sheet name's presence is checked, and each call returns a new wrapper over the
        // same office.
        if (!o_.sheets.count(name)) throw LinkError(noSheet(name));
        return std::make_shared<MemorySheet>(o_);
    }

private:
    MemoryOffice& o_;
};

class MemoryApp : public SheetApp {
public:
    explicit MemoryApp(MemoryOffice& o) : o_(o) {}
    std::shared_ptr<Workbook> workbook(const std::string& name) override {
        if (!o_.workbooks.count(name)) throw LinkError(noWorkbook(name));
        return std::make_shared<MemoryBook>(o_);
    }
    void quit() override { o_.journal.push_back(journalLine(Verb::Quit)); }

private:
    MemoryOffice& o_;
};

class MemoryDoc : public CadDocument {
public:
    explicit MemoryDoc(MemoryOffice& o) : o_(o) {}
    std::string folder() override { return o_.documentFolder; }

private:
    MemoryOffice& o_;
};

class MemoryCad : public CadApp {
public:
    explicit MemoryCad(MemoryOffice& o) : o_(o) {}
    std::shared_ptr<CadDocument> activeDocument() override {
        if (!o_.hasDocument) throw LinkError(noActiveDocument());
        return std::make_shared<MemoryDoc>(o_);
    }
    void startCommand(std::int32_t command) override {
        Request r;
        r.verb = Verb::Command;
        r.command = command;
        o_.journal.push_back(protocol::formatRequest(r));
    }

private:
    MemoryOffice& o_;
};

}  // namespace

std::vector<std::string> MemoryOffice::journalOf(const std::string& word) const {
    std::vector<std::string> out;
    for (const auto& line : journal)
        if (line.compare(0, word.size() + 1, word + " ") == 0 || line == word) out.push_back(line);
    return out;
}

std::shared_ptr<SheetApp> MemoryRegistry::sheetApp() {
    // Each call while the flag is set returns a new application object over the same office.
    if (!office_.sheetRunning) throw LinkError(notRunning(kSheetAppName));
    return std::make_shared<MemoryApp>(office_);
}

std::shared_ptr<CadApp> MemoryRegistry::cadApp() {
    if (!office_.cadRunning) throw LinkError(notRunning(kCadAppName));
    return std::make_shared<MemoryCad>(office_);
}

}  // namespace kinemo::link
