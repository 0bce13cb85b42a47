#include "sheet/SheetWindow.h"

#include <QHeaderView>
#include <QLabel>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>

#include "common/NumberText.h"
#include "common/Server.h"
#include "sheet/SheetService.h"

namespace kinemo::standin {

namespace {
constexpr int kRows = 20;
constexpr int kColumns = 8;  // A..H
}  // namespace

SheetWindow::SheetWindow(SheetService& service, Server& server, const QString& registration)
    : service_(service), server_(server) {
    setWindowTitle(QString::fromStdString(service.workbookName()) + " - Tabellenkalkulation");
    grid_ = new QTableWidget(kRows, kColumns, this);
    QStringList columns;
    for (int c = 0; c < kColumns; ++c) columns << QString(QChar('A' + c));
    grid_->setHorizontalHeaderLabels(columns);
    // Wide enough for the widest text a cell shows: 16-bit integers and six decimals.
    grid_->horizontalHeader()->setDefaultSectionSize(
        grid_->fontMetrics().horizontalAdvance(QStringLiteral("-32768.000000")) + 16);
    for (int r = 0; r < kRows; ++r)
        for (int c = 0; c < kColumns; ++c) grid_->setItem(r, c, new QTableWidgetItem());
    setCentralWidget(grid_);
    connect(grid_, &QTableWidget::itemChanged, this, &SheetWindow::edited);

    statusBar()->addWidget(
        new QLabel(QStringLiteral("Registriert als \"%1\" · Blatt \"%2\"")
                       .arg(registration, QString::fromStdString(service.sheetName()))));
    count_ = new QLabel(this);
    statusBar()->addPermanentWidget(count_);
    resize(760, 560);

    // Changes arrive on the server thread at any rate; the grid shows them 20 times a second.
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &SheetWindow::refresh);
    timer->start(50);
}

void SheetWindow::refresh() {
    const auto changes = service_.takeChanges();
    if (!changes.empty()) {
        const QSignalBlocker block(grid_);
        for (const auto& [rowCol, text] : changes) {
            const int row = rowCol.first - 1, column = rowCol.second;
            if (row >= kRows || column >= kColumns) continue;
            // The exact text stays in the cell and the journal; the grid rounds it for reading.
            QTableWidgetItem* item = grid_->item(row, column);
            item->setText(QString::fromStdString(readableNumber(text)));
            item->setToolTip(QString::fromStdString(text));
        }
    }
    count_->setText(QStringLiteral("%1 Anfragen").arg(service_.operations()));
}

void SheetWindow::edited(QTableWidgetItem* item) {
    const link::CellRef cell{item->column(), item->row() + 1};
    const std::string text = item->text().trimmed().toStdString();
    SheetService* service = &service_;
    server_.post([service, cell, text] { service->setByHand(cell, text); });
}

}  // namespace kinemo::standin
