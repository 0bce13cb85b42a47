/*
 * Finds ROS packages by name. packageSearchPath builds an ordered folder list: first the
 * document's ':'-separated entries, with relative ones placed under the document's folder, then
 * ROS_PACKAGE_PATH. findPackage walks that list and matches a folder by its name or by the <name>
 * in its package.xml. The first match wins, so the document's entries take precedence over the
 * environment's.
 */
#include "cad/scene/Packages.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kinemo::scene {

namespace fs = std::filesystem;

namespace {

// Empty entries are dropped, so "a::b:" gives a and b.
std::vector<std::string> split(const std::string& list) {
    std::vector<std::string> out;
    std::string entry;
    std::istringstream in(list);
    while (std::getline(in, entry, ':'))
        if (!entry.empty()) out.push_back(entry);
    return out;
}

// The <name> a package.xml gives; empty when there is none. The file is small and its name
// element plain text, so a search for the element does.
std::string manifestName(const fs::path& folder) {
    // Only the first 4096 bytes are read, so a <name> beyond them is not seen. Whitespace around
    // the name is trimmed.
    std::ifstream in(folder / "package.xml", std::ios::binary);
    if (!in) return {};
    std::string text(4096, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    const auto open = text.find("<name>");
    // When there is no <name>, the search starts from npos and finds nothing, so both kinds of
    // miss end in the same check.
    const auto close = text.find("</name>", open);
    if (open == std::string::npos || close == std::string::npos) return {};
    std::string name = text.substr(open + 6, close - open - 6);
    const auto first = name.find_first_not_of(" \t\r\n");
    const auto last = name.find_last_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : name.substr(first, last - first + 1);
}

}  // namespace

std::vector<std::string> packageSearchPath(const std::string& documentList,
                                           const std::string& documentFolder) {
    std::vector<std::string> path;
    for (const auto& entry : split(documentList))
        path.push_back(entry.front() == '/' ? entry : documentFolder + "/" + entry);
    if (const char* ros = std::getenv("ROS_PACKAGE_PATH"))
        for (const auto& entry : split(ros)) path.push_back(entry);
    return path;
}

std::string findPackage(const std::string& name, const std::vector<std::string>& searchPath,
                        std::string& why) {
    std::error_code ec;
    for (const auto& entry : searchPath) {
        const fs::path folder(entry);
        // Filesystem errors land in ec and make an entry or subfolder count as no match; they
        // never stop the search.
        if (!fs::is_directory(folder, ec)) continue;
        if (folder.filename() == name || manifestName(folder) == name) return folder.string();
        if (fs::is_directory(folder / name, ec)) return (folder / name).string();
        // The order of directory entries is not fixed, so when two subfolders' manifests name the
        // same package, either of them may be returned.
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            if (it->is_directory(ec) && manifestName(it->path()) == name)
                return it->path().string();
    }
    std::string list;
    for (const auto& entry : searchPath) list += (list.empty() ? "" : ":") + entry;
    why = "Das Paket \"" + name + "\" ist in keinem Ordner des Paketpfads zu finden (" +
          (list.empty() ? std::string("der Paketpfad ist leer") : list) +
          "); der Paketpfad kommt aus dem Attribut packages des Dokuments und aus "
          "ROS_PACKAGE_PATH.";
    return {};
}

}  // namespace kinemo::scene
