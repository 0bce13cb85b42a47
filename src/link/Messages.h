#pragma once

#include <cstdint>
#include <string>

// The German messages of the link, in one place so the in-memory and the socket link say the
// same thing for the same fault.
namespace kinemo::link {

std::string notRunning(const std::string& registration);
std::string noWorkbook(const std::string& workbook);
std::string noSheet(const std::string& sheet);
std::string noActiveDocument();
// op: "Schreiben" or "Lesen" (or another German verb); cause: what went wrong.
std::string cellOperationFailed(const std::string& op, const std::string& cell,
                                const std::string& cause);

// The connection to a running application failed outside a cell operation (attach, quit).
std::string linkFailed(const std::string& registration, const std::string& cause);
// The CAD application refused or did not answer a started command.
std::string commandFailed(std::int32_t command, const std::string& cause);
// The per-user folder of the registrations is not safe to use (owner, mode, kind).
std::string unsafeFolder(const std::string& folder, const std::string& cause);

}  // namespace kinemo::link
