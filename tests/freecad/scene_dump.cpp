// Prints where kinemo-cad's scene core places every link of an assembly document, for the
// FreeCAD importer's test to compare with. Reads one pose a line from standard input, as
// "A1=12.5 B3=-4 ..." (cells not named stay empty), and answers each with one line per link,
// "LETTER LINK x y z qx qy qz qw" (millimetres, the rotation as a unit quaternion), then "end".
// Problems of the document go to standard error.

#include <cmath>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>

#include "cad/scene/AssemblyReader.h"
#include "cad/scene/Kinematics.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "Usage: scene_dump ASSEMBLY < poses\n";
        return 2;
    }
    auto loaded = kinemo::scene::readAssembly(argv[1]);
    if (!loaded.isAssembly) {
        std::cerr << loaded.why << "\n";
        return 1;
    }
    auto& assembly = loaded.assembly;
    for (const auto& p : assembly.problems) std::cerr << p.text() << "\n";
    std::cout << std::setprecision(17);
    std::string line;
    while (std::getline(std::cin, line)) {
        for (auto& robot : assembly.robots) robot.cells.fill(std::nan(""));
        std::istringstream in(line);
        std::string item;
        while (in >> item) {
            const auto eq = item.find('=');
            if (eq == std::string::npos || eq < 2) continue;
            auto* robot = assembly.robot(item[0]);
            const int row = std::stoi(item.substr(1, eq - 1));
            const auto value = kinemo::scene::cellNumber(item.substr(eq + 1));
            if (robot && row >= 1 && row <= kinemo::scene::kAxesPerRobot && value)
                robot->cells[static_cast<std::size_t>(row - 1)] = *value;
        }
        for (const auto& robot : assembly.robots) {
            if (!robot.model) continue;
            const auto frames = kinemo::scene::linkFrames(*robot.model, robot.base,
                                                          kinemo::scene::jointValues(robot));
            for (std::size_t l = 0; l < frames.size(); ++l) {
                const Eigen::Vector3d t = frames[l].translation() * 1000.0;
                const Eigen::Quaterniond q(frames[l].rotation());
                std::cout << robot.letter << ' ' << robot.model->links[l].name << ' ' << t.x()
                          << ' ' << t.y() << ' ' << t.z() << ' ' << q.x() << ' ' << q.y() << ' '
                          << q.z() << ' ' << q.w() << '\n';
            }
        }
        std::cout << "end" << std::endl;
    }
    return 0;
}
