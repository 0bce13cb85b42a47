#pragma once

// The spreadsheet stand-in's one workbook with one sheet: cells by A1 address, their display
// text, and the requests on them.

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "common/Journal.h"
#include "common/Server.h"

namespace kinemo::standin {

class SheetService : public Service {
public:
    SheetService(std::string workbook, std::string sheet, Journal& journal);
    void attach(Server& server) { server_ = &server; }

    bool handle(const link::protocol::Request& request, Session& session,
                std::string& out) override;
    std::optional<std::uint64_t> catchUp(std::uint64_t from, std::string& out,
                                         std::size_t budget) override;

    // A cell typed in by hand (server thread): subscribers hear of it like of any write.
    void setByHand(link::CellRef cell, const std::string& text);

    // Cells changed since the last call, with their texts (any thread; for the window).
    std::map<std::pair<int, int>, std::string> takeChanges();
    // Number of requests carried out so far.
    std::uint64_t operations() const { return operations_.load(std::memory_order_relaxed); }

    const std::string& workbookName() const { return workbook_; }
    const std::string& sheetName() const { return sheet_; }

private:
    // Cells in row order, then column order: the order of a new subscriber's catch-up.
    static std::uint32_t key(link::CellRef c) {
        return (static_cast<std::uint32_t>(c.row) << 10) | static_cast<std::uint32_t>(c.column);
    }
    static link::CellRef cellOf(std::uint32_t k) {
        return {static_cast<int>(k & 1023u), static_cast<int>(k >> 10)};
    }
    // A cell keeps what was written; its display text is made when someone looks.
    struct Cell {
        enum class Kind { Empty, Int, Real, Text } kind = Kind::Empty;
        std::int16_t intValue = 0;
        double realValue = 0;
        std::string text;
        bool changed = false;  // not yet shown in the window
        std::string display() const;
    };
    void set(link::CellRef cell, Cell value);

    std::string workbook_;
    std::string sheet_;
    Journal& journal_;
    Server* server_ = nullptr;
    std::mutex mutex_;  // cells_ and changed_ (the window reads them)
    std::map<std::uint32_t, Cell> cells_;
    std::vector<std::uint32_t> changed_;
    std::atomic<std::uint64_t> operations_{0};
};

}  // namespace kinemo::standin
