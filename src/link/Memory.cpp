/*
 * Implements the link interfaces in process on one shared MemoryOffice: every application,
 * workbook, sheet and document object made here reads and changes the same cells, journal and
 * flags. The registry throws LinkError with the shared messages while the running flag of the
 * requested application is off, and workbook and sheet lookups throw for names the office does not
 * hold. Writes, reads, quit and CAD commands each append one text line to the journal, which
 * journalOf filters by its leading word.
 */
#include "link/Memory.h"

#include "link/Cells.h"
#include "link/Messages.h"

namespace kinemo::link {

namespace {

class MemorySheet : public Worksheet {
public:
    explicit MemorySheet(MemoryOffice& o) : o_(o) {}
    void writeInt(const std::string& cell, std::int16_t value) override {
        // The check comes first, so while gone is set a write throws and leaves both cells and
        // journal unchanged.
        check("Schreiben", cell);
        o_.cells[cell] = std::to_string(value);
        o_.journal.push_back("int " + cell + " " + std::to_string(value));
    }
    void writeReal(const std::string& cell, double value) override {
        check("Schreiben", cell);
        // The cell keeps formatReal's text, which is the same text a later read returns, e.g.
        // "44.75".
        o_.cells[cell] = formatReal(value);
        o_.journal.push_back("real " + cell + " " + formatReal(value));
    }
    std::string readText(const std::string& cell) override {
        check("Lesen", cell);
        o_.journal.push_back("read " + cell);
        auto it = o_.cells.find(cell);
        // An unwritten cell reads as empty text; the read is journaled either way.
        return it == o_.cells.end() ? std::string() : it->second;
    }
    // Only counted: writes here take effect at once, so there is nothing to wait for.
    void sync() override { ++o_.syncs; }

private:
    void check(const char* op, const std::string& cell) {
        if (o_.gone) throw LinkError(cellOperationFailed(op, cell, "Verbindung getrennt"));
    }
    MemoryOffice& o_;
};

class MemoryBook : public Workbook {
public:
    explicit MemoryBook(MemoryOffice& o) : o_(o) {}
    std::shared_ptr<Worksheet> worksheet(const std::string& name) override {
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
    void quit() override { o_.journal.push_back("quit"); }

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
        o_.journal.push_back("command " + std::to_string(command));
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
    if (!office_.sheetRunning) throw LinkError(notRunning(kSheetAppName));
    return std::make_shared<MemoryApp>(office_);
}

std::shared_ptr<CadApp> MemoryRegistry::cadApp() {
    if (!office_.cadRunning) throw LinkError(notRunning(kCadAppName));
    return std::make_shared<MemoryCad>(office_);
}

std::vector<std::string> Worksheet::readTexts(const std::vector<std::string>& cells) {
    std::vector<std::string> out;
    out.reserve(cells.size());
    for (const auto& c : cells) out.push_back(readText(c));
    return out;
}

}  // namespace kinemo::link
