// How the CAD window's follower copes with a sheet that sends one long line without an end:
// the time from the first byte to the next event shown, for lines of 1 to 16 MiB. Reading
// each byte once makes the time grow with the length (16 MiB about 16 times 1 MiB); searching
// the whole buffer again on every read made it grow with its square.
//
//   cad-follow-bench   (offscreen, no display needed)

#include <stdlib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTableWidget>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "cad/CadService.h"
#include "cad/CadWindow.h"
#include "common/Journal.h"

using namespace kinemo::standin;

namespace {

// Milliseconds from the sheet's first byte to the cell after the long line being shown.
double once(const QString& socket, int mebibytes, int run) {
    QLocalServer sheet;
    if (!sheet.listen(socket)) return -1;
    const QByteArray piece(64 * 1024, '1');
    const QByteArray value = QByteArray::number(run);
    QElapsedTimer clock;
    QObject::connect(&sheet, &QLocalServer::newConnection, [&] {
        while (QLocalSocket* c = sheet.nextPendingConnection()) {
            clock.start();
            c->write("ok\n* A1 ");
            for (int i = 0; i < mebibytes * 16; ++i) c->write(piece);
            c->write("\n* B1 " + value + "\n");
        }
    });
    Journal journal;
    CadService service("", journal);
    CadWindow window("", {}, socket, service, false);
    auto* cells = window.findChild<QTableWidget*>();
    while (cells->item(0, 1)->text() != value)
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    QFile::remove(socket);
    return ms;
}

}  // namespace

int main(int argc, char** argv) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QTemporaryDir dir;
    std::printf("%-44s %10s %10s\n", "CAD follower, one long line then an event", "median ms",
                "ms/MiB");
    double first = 0;
    for (int mebibytes : {1, 4, 16}) {
        std::vector<double> runs;
        for (int run = 0; run < 5; ++run)
            runs.push_back(once(dir.filePath(QString("tabelle%1").arg(run)), mebibytes, run + 1));
        std::sort(runs.begin(), runs.end());
        const double median = runs[runs.size() / 2];
        if (mebibytes == 1) first = median;
        std::printf("%-44s %10.1f %10.2f   (x%.1f of 1 MiB)\n",
                    QString("%1 MiB").arg(mebibytes).toUtf8().constData(), median,
                    median / mebibytes, median / first);
    }
    std::printf("target: linear, 16 MiB within 32 times 1 MiB\n");
    return 0;
}
