#pragma once

// The CAD stand-in's requests: its active document and the commands started in it.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "common/Journal.h"
#include "common/Server.h"

namespace kinemo::standin {

class CadService : public Service {
public:
    // document: absolute path of the active document, empty for none.
    CadService(std::string document, Journal& journal);

    // Called on the server thread for every started command.
    std::function<void(std::int32_t)> onCommand;

    bool handle(const link::protocol::Request& request, Session& session,
                std::string& out) override;

    // A cell change heard from the spreadsheet (any thread): what the model now shows.
    void follow(link::CellRef cell, std::string_view text);

    // A line for the journal from the window (the collisions it found).
    void record(const std::string& line) { journal_.write(line); }

    const std::string& document() const { return document_; }
    // Folder that holds the document, without a trailing separator.
    const std::string& folder() const { return folder_; }

private:
    std::string document_;
    std::string folder_;
    Journal& journal_;
    std::mutex mutex_;  // followed_: the window writes it, the server thread reads it
    std::map<std::pair<int, int>, std::string> followed_;
};

}  // namespace kinemo::standin
