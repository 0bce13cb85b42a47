#pragma once

// A running Kinemo on an in-memory spreadsheet and CAD application, over a fresh document
// folder with "data" and "data/A".."data/F". Messages and the process end are recorded.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/Kinemo.h"
#include "common/TempDocFolder.h"
#include "support/Memory.h"
#include "store/Store.h"

namespace kinemo::guitest {

namespace fs = std::filesystem;

struct FakeSleeper : platform::Sleeper {
    std::vector<int> sleeps;
    std::function<void(int)> onSleep;
    void sleepMs(int ms) override {
        sleeps.push_back(ms);
        if (onSleep) onSleep(ms);
    }
};

struct FakeEscape : platform::EscapeKey {
    // Answers in turn; the last answer repeats. A tap while watching makes the next answer
    // true, as the real key does; a tap while not watching is lost.
    std::vector<bool> answers{false};
    int queries = 0;
    bool watching = false, tapped = false;
    std::vector<std::string> calls;
    void tap() { tapped = tapped || watching; }
    void startWatching() override {
        calls.push_back("start");
        watching = true;
        tapped = false;
    }
    void stopWatching() override {
        calls.push_back("stop");
        watching = false;
    }
    bool pressed() override {
        calls.push_back("query");
        const auto i = static_cast<std::size_t>(queries++);
        const bool answer = (i < answers.size() ? answers[i] : answers.back()) || tapped;
        tapped = false;
        return answer;
    }
};

class GuiFixture : public ::testing::Test {
protected:
    void SetUp() override {
        office.documentFolder = root;
        QLocale::setDefault(QLocale::c());
    }
    void TearDown() override {
        kinemo.reset();
        QLocale::setDefault(QLocale::system());
    }

    ui::Host host() {
        ui::Host h;
        h.showFailure = [this](const std::string& m) { failures.push_back(m); };
        h.showInputError = [this](const std::string& m) { inputErrors.push_back(m); };
        h.exitProcess = [this](int status) { exits.push_back(status); };
        return h;
    }

    // Builds the program and its windows, as they are before anything is shown.
    void construct() { kinemo = std::make_unique<app::Kinemo>(registry, host(), sleeper, escape); }
    // Builds the program and shows the main window, which runs the start-up.
    void start() {
        construct();
        kinemo->manager().afterActivation = [this](ui::Window& w) {
            activations.push_back(w.objectName().toStdString());
            atActivation[w.objectName().toStdString()] = kinemo->state();
        };
        kinemo->start();
        settle();
    }
    // Lets the window system's reports (focus, exposure) come in.
    static void settle() {
        for (int i = 0; i < 3; ++i) QApplication::processEvents();
    }

    State& state() { return kinemo->state(); }
    const app::Windows& windows() const { return kinemo->windows(); }
    ui::Window& teach(char letter) { return windows().teach(letter - 'A' + 1); }

    template <class T>
    T* child(ui::Window& window, const char* name) {
        T* found = window.findChild<T*>(name);
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    void triggerMenu(const char* name) { child<QAction>(*windows().main, name)->trigger(); }
    void click(ui::Window& window, const char* name) { child<QPushButton>(window, name)->click(); }

    std::string data(const std::string& relative) const { return root + "/data/" + relative; }
    void writeFile(const std::string& relative, const std::vector<std::int16_t>& values) {
        store::writeInt16s(data(relative), values.data(), values.size());
    }
    void writeTotals(std::int16_t posGesamt, std::int16_t aktuellePos) {
        writeFile("Gesamt.dat", {posGesamt, aktuellePos});
    }
    // A pose that names its robot and position: robot r, position p, axis a -> 1000r+10p+a.
    static Pose poseOf(int robot, int position) {
        Pose pose;
        for (int a = 1; a <= kAxisCount; ++a)
            pose[a] = static_cast<std::int16_t>(1000 * robot + 10 * position + a);
        return pose;
    }
    void writePosition(int position) {
        for (int r = 1; r <= kRobotCount; ++r) writePosition(r, position, poseOf(r, position));
    }
    void writePosition(int robot, int position, const Pose& pose) {
        writeFile(
            std::string(1, robotLetter(robot)) + "/Position" + std::to_string(position) + ".dat",
            std::vector<std::int16_t>(pose.begin(), pose.end()));
    }
    // The sixty "int" lines that put position p of every robot into the cells, A1..F10.
    static std::vector<std::string> intLinesOf(int position) {
        std::vector<std::string> lines;
        for (int r = 1; r <= kRobotCount; ++r)
            for (int a = 1; a <= kAxisCount; ++a)
                lines.push_back("int " + std::string(1, robotLetter(r)) + std::to_string(a) + " " +
                                std::to_string(poseOf(r, position)[a]));
        return lines;
    }

    // Every file below the document folder with its size and time of last change.
    std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> files() const {
        std::map<std::string, std::pair<std::uintmax_t, fs::file_time_type>> result;
        for (const auto& e : fs::recursive_directory_iterator(root))
            if (e.is_regular_file())
                result[e.path().string()] = {e.file_size(), e.last_write_time()};
        return result;
    }

    kinemo::testing::TempDocFolder folder{"kinemo-gui"};
    std::string root = folder.root();
    link::MemoryOffice office;
    link::MemoryRegistry registry{office};
    FakeSleeper sleeper;
    FakeEscape escape;
    std::vector<std::string> failures, inputErrors, activations;
    std::vector<int> exits;
    std::map<std::string, State> atActivation;
    std::unique_ptr<app::Kinemo> kinemo;
};

}  // namespace kinemo::guitest
