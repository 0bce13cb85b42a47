#include "CadWindow.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLocalSocket>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <map>
#include <string_view>

#include "CadService.h"
#include "link/Link.h"
#include "link/Protocol.h"

namespace kinemo::standin {

namespace proto = link::protocol;

CadWindow::CadWindow(const QString& document, const QString& sheetSocket, CadService& service)
    : sheetSocket_(sheetSocket), service_(service) {
    const QString name =
        document.isEmpty() ? QStringLiteral("(kein Dokument)") : QFileInfo(document).fileName();
    setWindowTitle(name + " - CAD");
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    auto* title = new QLabel(name, central);
    QFont big = title->font();
    big.setPointSize(big.pointSize() + 6);
    big.setBold(true);
    title->setFont(big);
    layout->addWidget(title);
    if (!document.isEmpty())
        layout->addWidget(new QLabel(QFileInfo(document).absolutePath(), central));
    link_ = new QLabel(central);
    layout->addWidget(link_);

    cells_ = new QTableWidget(10, 6, central);
    QStringList robots;
    for (char c = 'A'; c <= 'F'; ++c) robots << QString(QChar(c));
    cells_->setHorizontalHeaderLabels(robots);
    cells_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cells_->horizontalHeader()->setDefaultSectionSize(70);
    for (int r = 0; r < cells_->rowCount(); ++r)
        for (int c = 0; c < 6; ++c) cells_->setItem(r, c, new QTableWidgetItem());
    layout->addWidget(cells_);
    setCentralWidget(central);
    statusBar()->showMessage(QStringLiteral("Noch kein Befehl gestartet"));
    resize(560, 480);

    socket_ = new QLocalSocket(this);
    connect(socket_, &QLocalSocket::connected, this, [this] {
        link_->setText(QStringLiteral("Folgt \"%1\"").arg(link::kSheetAppName));
        socket_->write("subscribe\n");
    });
    connect(socket_, &QLocalSocket::readyRead, this, &CadWindow::readEvents);
    connect(socket_, &QLocalSocket::disconnected, this, &CadWindow::lostSheet);
    connect(socket_, &QLocalSocket::errorOccurred, this, &CadWindow::lostSheet);
    retry_ = new QTimer(this);
    retry_->setSingleShot(true);
    connect(retry_, &QTimer::timeout, this, &CadWindow::connectToSheet);
    connectToSheet();
}

// The socket goes down with the window and must not report that to a half-destroyed window.
CadWindow::~CadWindow() {
    socket_->disconnect(this);
}

void CadWindow::showCommand(std::int32_t command) {
    statusBar()->showMessage(QStringLiteral("Befehl %1 gestartet").arg(command));
}

void CadWindow::connectToSheet() {
    link_->setText(
        QStringLiteral("\"%1\" läuft nicht; neuer Versuch jede Sekunde").arg(link::kSheetAppName));
    pending_.clear();
    socket_->abort();
    socket_->connectToServer(sheetSocket_);
}

void CadWindow::lostSheet() {
    link_->setText(
        QStringLiteral("\"%1\" läuft nicht; neuer Versuch jede Sekunde").arg(link::kSheetAppName));
    if (!retry_->isActive()) retry_->start(1000);
}

void CadWindow::readEvents() {
    pending_ += socket_->readAll();
    // A burst may change a cell many times: the grid shows only the last text of each.
    std::map<std::pair<int, int>, QString> latest;
    qsizetype start = 0;
    for (qsizetype nl; (nl = pending_.indexOf('\n', start)) >= 0; start = nl + 1) {
        const std::string_view line(pending_.constData() + start,
                                    static_cast<std::size_t>(nl - start));
        const auto event = proto::parseEvent(line);
        if (!event) continue;  // the reply to subscribe
        service_.follow(event->cell, event->text);
        const int row = event->cell.row - 1, column = event->cell.column;
        if (row < cells_->rowCount() && column < cells_->columnCount())
            latest[{row, column}] =
                QString::fromUtf8(event->text.data(), static_cast<qsizetype>(event->text.size()));
    }
    pending_.remove(0, start);
    for (const auto& [at, text] : latest) cells_->item(at.first, at.second)->setText(text);
}

}  // namespace kinemo::standin
