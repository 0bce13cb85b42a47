/*
 * Checks that app::ManualKey, installed as an application-wide event filter for each test, asks
 * its opener for the manual on a bare F1 in any window or focused box and lets other keys through.
 * It also checks which file app::manualPath picks. RecordingOpener keeps each requested path, so a
 * test sees both how often and with what path the filter asked.
 */
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <fstream>

#include "GuiFixture.h"
#include "app/ManualKey.h"

namespace kinemo::guitest {
namespace {

struct RecordingOpener : app::DocumentOpener {
    QStringList opened;
    bool open(const QString& path) override {
        opened << path;
        return true;
    }
};

class ManualKeyTest : public GuiFixture {
protected:
    void SetUp() override {
        GuiFixture::SetUp();
        // On qApp the filter sees key events bound for every widget; TearDown removes it before
        // the fixture's own teardown.
        qApp->installEventFilter(&key);
    }
    void TearDown() override {
        qApp->removeEventFilter(&key);
        GuiFixture::TearDown();
    }
    RecordingOpener opener;
    // Declared after opener, so opener is built first and destroyed last.
    app::ManualKey key{opener, QStringLiteral("/doc/handbuch.html")};
};

// F1 reaches the manual from every kind of window and from a box with the focus inside one;
// other keys and F1 with a modifier pass on to the window untouched.
TEST_F(ManualKeyTest, F1InAnyWindowOpensTheManualOnce) {
    start();
    ui::Window* targets[] = {windows().main, windows().motion, &teach('C'), &windows().settings(6)};
    for (ui::Window* w : targets) {
        SCOPED_TRACE(w->objectName().toStdString());
        opener.opened.clear();
        QTest::keyClick(w, Qt::Key_F1);
        EXPECT_EQ(opener.opened, QStringList{"/doc/handbuch.html"});
    }
    auto* box = windows().settings(1).findChild<QLineEdit*>();
    ASSERT_NE(box, nullptr);
    opener.opened.clear();
    QTest::keyClick(box, Qt::Key_F1);
    EXPECT_EQ(opener.opened.size(), 1);

    opener.opened.clear();
    box->setText("12");
    QTest::keyClick(box, Qt::Key_F2);
    QTest::keyClick(box, Qt::Key_F1, Qt::ShiftModifier);
    QTest::keyClick(box, Qt::Key_3);
    EXPECT_TRUE(opener.opened.isEmpty());
    // "123" shows that F2 and Shift+F1 left the box unchanged and the 3 was still typed; the empty
    // list shows none of them opened the manual.
    EXPECT_EQ(box->text(), "123");
}

TEST(ManualPath, TheInstalledManualComesBeforeTheOthers) {
    QTemporaryDir prefix;
    ASSERT_TRUE(QDir(prefix.path()).mkpath("bin"));
    ASSERT_TRUE(QDir(prefix.path()).mkpath("share/doc/kinemo"));
    const QString source = prefix.filePath("handbuch.md");
    std::ofstream(source.toStdString()) << "# Handbuch\n";
    const QString bin = prefix.filePath("bin");
    const QString missing = prefix.filePath("nirgends.html");

    // A missing candidate is skipped and the next existing one, source, is returned; with no
    // existing candidate the result is empty.
    EXPECT_EQ(app::manualPath(bin, {missing, source}), source);
    EXPECT_EQ(app::manualPath(bin, {missing}), QString());
    const QString installed = prefix.filePath("share/doc/kinemo/handbuch.html");
    std::ofstream(installed.toStdString()) << "<html></html>";
    // Once share/doc/kinemo/handbuch.html exists under the same prefix as bin, it is returned even
    // though source still exists.
    EXPECT_EQ(app::manualPath(bin, {source}), installed);
}

}  // namespace
}  // namespace kinemo::guitest
