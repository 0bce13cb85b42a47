#pragma once

// An in-memory spreadsheet and CAD application for tests: every operation is carried out on
// a map of cells and recorded, in order, as one journal line in the stand-ins' format
// ("int A1 45", "real A1 44.75", "read A1", "quit", "command 33068").

#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "link/Link.h"

namespace kinemo::link {

struct MemoryOffice {
    // What is "running": switch parts off to provoke the attach failures.
    bool sheetRunning = true;
    std::set<std::string> workbooks{kWorkbookName};
    std::set<std::string> sheets{kSheetName};
    bool cadRunning = true;
    bool hasDocument = true;
    std::string documentFolder;
    // Cell operations fail with a LinkError once this is set (a stand-in that died).
    bool gone = false;

    std::map<std::string, std::string> cells;  // address -> display text
    std::vector<std::string> journal;
    int syncs = 0;

    // Journal lines that start with one of the given words ("int", "real", ...).
    std::vector<std::string> journalOf(const std::string& word) const;
};

// A registry over one MemoryOffice, which must outlive it.
class MemoryRegistry : public Registry {
public:
    explicit MemoryRegistry(MemoryOffice& office) : office_(office) {}
    std::shared_ptr<SheetApp> sheetApp() override;
    std::shared_ptr<CadApp> cadApp() override;

private:
    MemoryOffice& office_;
};

}  // namespace kinemo::link
