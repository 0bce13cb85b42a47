#pragma once

// Kinemo's view of the two outside applications: the spreadsheet whose cells A1..F10 the CAD
// model follows, and the CAD application whose active document gives the data folder. The
// object model mirrors what the program keeps in its state: application, workbook, sheet;
// CAD application, document.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "state/Failure.h"

namespace kinemo::link {

// Registration names of the running instances.
inline constexpr const char* kSheetAppName = "Excel.Application";
inline constexpr const char* kCadAppName = "SolidEdge.Application";
inline constexpr const char* kWorkbookName = "Schnittstelle.xls";
inline constexpr const char* kSheetName = "Tabelle1";
inline constexpr std::int32_t kStartupCommand = 33068;

// A missing application, workbook, sheet or document, or a cell operation that failed.
class LinkError : public Failure {
public:
    using Failure::Failure;
};

class Worksheet {
public:
    virtual ~Worksheet() = default;
    virtual void writeInt(const std::string& cell, std::int16_t value) = 0;
    virtual void writeReal(const std::string& cell, double value) = 0;
    // The cell's current value as display text.
    virtual std::string readText(const std::string& cell) = 0;
    // Several reads answered together (one round trip on a remote sheet), in the given order.
    virtual std::vector<std::string> readTexts(const std::vector<std::string>& cells);
    // Returns once every write issued so far has been carried out; throws for the first that
    // failed. A remote sheet may pipeline writes until then.
    virtual void sync() {}
};

class Workbook {
public:
    virtual ~Workbook() = default;
    // The worksheet of that name; throws LinkError when the workbook has none.
    virtual std::shared_ptr<Worksheet> worksheet(const std::string& name) = 0;
};

class SheetApp {
public:
    virtual ~SheetApp() = default;
    // The open workbook of that name; throws LinkError when none is open.
    virtual std::shared_ptr<Workbook> workbook(const std::string& name) = 0;
    // Alerts off, quit without asking to save, alerts on again.
    virtual void quit() = 0;
};

class CadDocument {
public:
    virtual ~CadDocument() = default;
    // Folder that holds the document, without a trailing separator.
    virtual std::string folder() = 0;
};

class CadApp {
public:
    virtual ~CadApp() = default;
    // The active document; throws LinkError when there is none.
    virtual std::shared_ptr<CadDocument> activeDocument() = 0;
    virtual void startCommand(std::int32_t command) = 0;
};

// Finds the running instances by registration name; throws LinkError when one is not running.
class Registry {
public:
    virtual ~Registry() = default;
    virtual std::shared_ptr<SheetApp> sheetApp() = 0;
    virtual std::shared_ptr<CadApp> cadApp() = 0;
};

}  // namespace kinemo::link
