#pragma once

#include <functional>
#include <string>

#include "link/Link.h"
#include "ui/Context.h"

class QLabel;

namespace kinemo::app {

// formStartmenue: brings the program up when it loads, and its menus lead to the other
// windows.
class MainWindow : public ui::Window {
public:
    MainWindow(ui::Context& context, link::Registry& registry);
    static const ui::ControlTable& table();

    // Told the document folder as soon as start-up has attached to the CAD application.
    std::function<void(const std::string& docPath)> attached;

protected:
    void onLoad() override;
    void onActivate() override;
    void onClose() override;

private:
    void openSettings(int robot);
    void openTeach(int robot);
    void openMotion();

    ui::Context& context_;
    link::Registry& registry_;
    QLabel* Label1;
};

// The data folder and the six robot folders below DocPath must exist: nothing creates them,
// and a file operation on a missing folder would fail half way. Throws one Failure naming
// every missing one.
void checkDataFolders(const State& s);

}  // namespace kinemo::app
