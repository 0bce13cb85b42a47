// The failure box as a user meets it on a real X server: it names the failure and says that
// Kinemo ends once it is closed.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMessageBox>
#include <QTimer>

#include "PrivateXServer.h"
#include "ui/WindowManager.h"

namespace {

using kinemo::testing::PrivateXServer;

TEST(X11FailureBox, NamesTheFailureAndSaysThatKinemoEnds) {
    PrivateXServer server("800x600x24");
    if (server.display().empty()) GTEST_SKIP() << "no Xvfb here";
    ::setenv("DISPLAY", server.display().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "xcb", 1);
    int argc = 1;
    char name[] = "x11_tests";
    char* argv[] = {name, nullptr};
    QApplication app(argc, argv);

    // Reads the box once it is on the screen, then closes it as the user would.
    QString text, informative;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible()) continue;
            text = box->text();
            informative = box->informativeText();
            box->accept();
        }
    });
    look.start(20);
    const std::string failure =
        "Schreiben der Zelle A1 ist fehlgeschlagen: Verbindung zu \"Excel.Application\" getrennt";
    kinemo::ui::Host::real().showFailure(failure);
    EXPECT_EQ(text.toStdString(), failure);
    EXPECT_EQ(informative, "Kinemo wird beendet, sobald diese Meldung geschlossen wird.");
}

}  // namespace
