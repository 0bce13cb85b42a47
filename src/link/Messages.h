#pragma once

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

}  // namespace kinemo::link
