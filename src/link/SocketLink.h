#pragma once

// Kinemo's side of the connection to the running stand-in applications: the link interfaces
// over the line protocol on a Unix domain socket. Cell writes are pipelined: they are queued
// and sent at the latest with the next read or sync() (or once 64 KiB are queued), and their
// replies are collected then, so ten writes and ten reads cost one round trip.

#include <chrono>
#include <memory>
#include <string>

#include "link/Link.h"

namespace kinemo::link {

struct SocketRegistryOptions {
    // Folder of the registrations; empty: runtimeFolder().
    std::string folder;
    // How long a silent application may keep Kinemo waiting before the operation fails.
    std::chrono::milliseconds timeout{5000};
};

// Finds "Excel.Application" and "SolidEdge.Application" as sockets in the registrations'
// folder. Each sheetApp() and cadApp() opens a connection of its own.
class SocketRegistry : public Registry {
public:
    SocketRegistry();
    explicit SocketRegistry(SocketRegistryOptions options);
    std::shared_ptr<SheetApp> sheetApp() override;
    std::shared_ptr<CadApp> cadApp() override;

private:
    SocketRegistryOptions options_;
};

}  // namespace kinemo::link
