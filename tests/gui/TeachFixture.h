#pragma once

// A running Kinemo with a taught motion of four positions (every robot's pose names its robot
// and position, see poseOf), wide axis ranges, and one label per axis, for the teach windows.

#include <QScrollBar>
#include <fstream>
#include <string>
#include <vector>

#include "GuiFixture.h"
#include "link/Cells.h"

namespace kinemo::guitest {

class TeachFixture : public GuiFixture {
protected:
    // Range, small and large step of every axis unless a test says otherwise.
    static constexpr std::int16_t kBereich = 20000, kKln = 1, kGrs = 10;

    void SetUp() override {
        GuiFixture::SetUp();
        for (int p = 1; p <= 4; ++p) writePosition(p);
        settings.assign(180, 0);
        for (int i = 0; i < 60; ++i) setAxis(i / 10 + 1, i % 10 + 1, kBereich, kKln, kGrs);
        writeSettings();
        std::ofstream info(data("Info.dat"), std::ios::binary);
        for (int r = 1; r <= kRobotCount; ++r)
            for (int a = 1; a <= kAxisCount; ++a) info << "Achse " << robotLetter(r) << a << "\r\n";
    }

    void setAxis(int robot, int axis, std::int16_t bereich, std::int16_t kln, std::int16_t grs) {
        const auto at = static_cast<std::size_t>(30 * (robot - 1) + 3 * (axis - 1));
        settings[at] = bereich;
        settings[at + 1] = kln;
        settings[at + 2] = grs;
    }
    void writeSettings() { writeFile("Einstellen1.dat", settings); }

    // Starts Kinemo at position pos of total and opens the teach window of the robot.
    ui::Window& open(char letter, std::int16_t total = 4, std::int16_t pos = 2) {
        writeTotals(total, pos);
        start();
        triggerMenu((std::string("mnuEinrichten") + letter).c_str());
        settle();
        EXPECT_EQ(kinemo->manager().activeWindow(), &teach(letter));
        EXPECT_TRUE(failures.empty()) << failures.front();
        return teach(letter);
    }

    QScrollBar* axis(ui::Window& w, int a) {
        return child<QScrollBar>(w, ("HScroll1(" + std::to_string(a) + ")").c_str());
    }
    QScrollBar* position(ui::Window& w) { return child<QScrollBar>(w, "HScroll2"); }
    QString text(ui::Window& w, const std::string& name) {
        QWidget* c = child<QWidget>(w, name.c_str());
        if (auto* l = qobject_cast<QLabel*>(c)) return l->text();
        if (auto* e = qobject_cast<QLineEdit*>(c)) return e->text();
        return {};
    }
    // What the ten axis bars show, and the ten value labels.
    Pose bars(ui::Window& w) {
        Pose p;
        for (int a = 1; a <= kAxisCount; ++a) p[a] = std::int16_t(axis(w, a)->value());
        return p;
    }
    std::vector<std::string> valueLabels(ui::Window& w) {
        std::vector<std::string> t;
        for (int i = 0; i < kAxisCount; ++i)
            t.push_back(text(w, "Label2(" + std::to_string(i) + ")").toStdString());
        return t;
    }
    static std::vector<std::string> texts(const Pose& p) {
        std::vector<std::string> t;
        for (int a = 1; a <= kAxisCount; ++a) t.push_back(std::to_string(p[a]));
        return t;
    }
    // The robot's ten cells as the sheet holds them, read as a pose.
    Pose cells(int robot) {
        Pose p;
        for (int a = 1; a <= kAxisCount; ++a)
            p[a] = std::int16_t(std::stoi(office.cells.at(link::cellAddress(robot, a))));
        return p;
    }
    static Pose with(Pose p, int a, std::int16_t v) {
        p[a] = v;
        return p;
    }

    // A stored pose, as the file holds it (values it lacks are 0), and the file's size.
    Pose stored(int robot, const std::string& name) {
        std::vector<std::int16_t> v(kAxisCount, 0);
        std::ifstream in(data(std::string(1, robotLetter(robot)) + "/" + name), std::ios::binary);
        in.read(reinterpret_cast<char*>(v.data()), 2 * kAxisCount);
        Pose p;
        for (int a = 1; a <= kAxisCount; ++a) p[a] = v[std::size_t(a - 1)];
        return p;
    }
    Pose stored(int robot, int position) {
        return stored(robot, "Position" + std::to_string(position) + ".dat");
    }
    std::vector<std::int16_t> totals() {
        std::vector<std::int16_t> v(2, 0);
        std::ifstream in(data("Gesamt.dat"), std::ios::binary);
        in.read(reinterpret_cast<char*>(v.data()), 4);
        return v;
    }

    // Journal lines from mark on.
    std::vector<std::string> since(std::size_t mark) const {
        return {office.journal.begin() + std::ptrdiff_t(mark), office.journal.end()};
    }
    static std::size_t count(const std::vector<std::string>& lines, const std::string& word) {
        std::size_t n = 0;
        for (const auto& l : lines) n += l.rfind(word + " ", 0) == 0;
        return n;
    }
    // The lines one jog gives for robot r: ten writes of the pose, then ten reads.
    static std::vector<std::string> jogLines(int r, const Pose& p, bool readFirst = false) {
        std::vector<std::string> writes, reads;
        for (int a = 1; a <= kAxisCount; ++a) {
            writes.push_back("int " + link::cellAddress(r, a) + " " + std::to_string(p[a]));
            reads.push_back("read " + link::cellAddress(r, a));
        }
        auto& first = readFirst ? reads : writes;
        auto& second = readFirst ? writes : reads;
        first.insert(first.end(), second.begin(), second.end());
        return first;
    }

    std::vector<std::int16_t> settings;
};

}  // namespace kinemo::guitest
