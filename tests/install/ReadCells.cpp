// Prints what a client of the running applications sees: the CAD's document folder as
// "document FOLDER", then the cells A1..F10 as "A1 TEXT", one a line. Ends with status 1 and
// the reason on standard error when an application is not running or does not answer.

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "link/Link.h"
#include "link/SocketLink.h"

int main() {
    using namespace kinemo::link;
    try {
        SocketRegistry registry;
        std::cout << "document " << registry.cadApp()->activeDocument()->folder() << "\n";
        std::vector<std::string> cells;
        for (char robot = 'A'; robot <= 'F'; ++robot)
            for (int axis = 1; axis <= 10; ++axis) cells.push_back(robot + std::to_string(axis));
        const auto texts =
            registry.sheetApp()->workbook(kWorkbookName)->worksheet(kSheetName)->readTexts(cells);
        for (std::size_t i = 0; i < cells.size(); ++i)
            std::cout << cells[i] << " " << texts[i] << "\n";
    } catch (const std::exception& e) {
        std::cerr << "read_cells: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
