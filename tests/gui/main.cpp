#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>

namespace {
QtMessageHandler qtDefault = nullptr;

// The offscreen platform cannot raise windows or take size hints and says so every time.
void quietHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (message.contains(QLatin1String("This plugin does not support"))) return;
    qtDefault(type, context, message);
}
}  // namespace

int main(int argc, char** argv) {
    // Listing the tests at build time runs this too, without the test environment.
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    qtDefault = qInstallMessageHandler(quietHandler);
    QApplication application(argc, argv);
    application.setQuitOnLastWindowClosed(false);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
