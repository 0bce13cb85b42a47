#include "cad/CadWindow.h"

#include <QAction>
#include <QDockWidget>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QLocalSocket>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <algorithm>
#include <map>
#include <memory>
#include <string_view>

#include "cad/CadService.h"
#include "cad/CadView.h"
#include "cad/CollisionPanel.h"
#include "common/NumberText.h"
#include "link/Link.h"
#include "link/Protocol.h"

namespace kinemo::standin {

namespace proto = link::protocol;

namespace {

// Retries start after a second and double up to this; a sheet that cuts the window off at
// once is then asked at most every few seconds.
constexpr int kFirstRetryMs = 1000;
constexpr int kLongestRetryMs = 5000;
// A connection that lasted this long was a working one: the next loss starts over at a second.
constexpr qint64 kSteadyMs = 10000;

QLabel* centralLabel(const QString& text) {
    auto* label = new QLabel(text);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setMargin(24);
    return label;
}

}  // namespace

CadWindow::CadWindow(const QString& document, scene::LoadedDocument loaded,
                     const QString& sheetSocket, CadService& service, bool withView,
                     const QString& noViewReason)
    : CadWindow(document, sheetSocket, service, withView, noViewReason) {
    showScene(std::move(loaded));
}

CadWindow::CadWindow(const QString& document, const QString& sheetSocket, CadService& service,
                     bool withView, const QString& noViewReason)
    : document_(document),
      withView_(withView),
      noViewReason_(noViewReason),
      sheetSocket_(sheetSocket),
      service_(service) {
    const QString name =
        document.isEmpty() ? QStringLiteral("(kein Dokument)") : QFileInfo(document).fileName();
    setWindowTitle(name + " - CAD");
    setCentralWidget(centralLabel(
        document.isEmpty() ? QStringLiteral("Kein aktives Dokument: es gibt keine Szene zu zeigen.")
                           : QStringLiteral("\"%1\" lädt …").arg(name)));

    cells_ = new QTableWidget(10, 6, this);
    QStringList robots;
    for (char c = 'A'; c <= 'F'; ++c) robots << QString(QChar(c));
    cells_->setHorizontalHeaderLabels(robots);
    cells_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cells_->setSelectionMode(QAbstractItemView::NoSelection);  // it only shows the sheet
    cells_->setFocusPolicy(Qt::NoFocus);
    // Two decimals are plenty to watch an axis; the exact text is the tool tip.
    const int cellWidth = fontMetrics().horizontalAdvance(QStringLiteral("-32768.00")) + 10;
    cells_->horizontalHeader()->setDefaultSectionSize(cellWidth);
    cells_->verticalHeader()->setDefaultSectionSize(22);
    for (int r = 0; r < cells_->rowCount(); ++r)
        for (int c = 0; c < 6; ++c) {
            auto* item = new QTableWidgetItem();
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            cells_->setItem(r, c, item);
        }
    // Its width is set once the window has its size (sizePanels); a narrower panel scrolls.
    cellDock_ = new QDockWidget(QStringLiteral("Zellen A1 bis F10"), this);
    cellDock_->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
    cellDock_->setWidget(cells_);
    addDockWidget(Qt::RightDockWidgetArea, cellDock_);

    collisionCount_ = new QLabel(this);

    auto* documentLabel = new QLabel(name, this);
    documentLabel->setToolTip(document);
    link_ = new QLabel(this);
    command_ = new QLabel(QStringLiteral("Noch kein Befehl gestartet"), this);
    statusBar()->addWidget(documentLabel);
    statusBar()->addWidget(link_, 1);
    statusBar()->addPermanentWidget(collisionCount_);
    statusBar()->addPermanentWidget(command_);
    resize(1180, 720);

    socket_ = new QLocalSocket(this);
    connect(socket_, &QLocalSocket::connected, this, [this] {
        everConnected_ = true;
        connectedSince_.start();
        link_->setText(QStringLiteral("Folgt \"%1\"").arg(link::kSheetAppName));
        link::protocol::Request subscribe;
        subscribe.verb = link::protocol::Verb::Subscribe;
        socket_->write(QByteArray::fromStdString(link::protocol::formatRequest(subscribe) + "\n"));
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

void CadWindow::showScene(scene::LoadedDocument loaded) {
    if (document_.isEmpty()) return;
    QString why = withView_ ? QString() : noViewReason_;
    if (!loaded.isAssembly) why = QString::fromStdString(loaded.why);
    const auto problems = loaded.assembly.problems;
    std::unique_ptr<scene::Assembly> checked;  // the collision panel's own copy of the scene
    if (loaded.isAssembly) checked = std::make_unique<scene::Assembly>(loaded.assembly);
    if (withView_ && loaded.isAssembly) {
        view_ = new CadView(std::move(loaded.assembly));
        setCentralWidget(QWidget::createWindowContainer(view_, this));  // which then owns it
        auto* tools = addToolBar(QStringLiteral("Ansicht"));
        tools->setMovable(false);
        auto* fit = tools->addAction(QStringLiteral("Alles zeigen"), view_, &CadView::fitAll);
        fit->setShortcut(Qt::Key_F);
        fit->setShortcutContext(Qt::ApplicationShortcut);  // also while the view has the focus
        fit->setToolTip(
            QStringLiteral("Die ganze Szene zeigen (F, oder Doppelklick in die "
                           "Ansicht). Linke Maustaste: drehen; rechte oder mittlere: "
                           "verschieben; Rad: zoomen."));
        // The cells heard while the document loaded.
        for (int r = 0; r < cells_->rowCount(); ++r)
            for (int c = 0; c < cells_->columnCount(); ++c)
                if (const QString text = cells_->item(r, c)->toolTip(); !text.isEmpty())
                    view_->setCell(c, r + 1, text.toStdString());
    } else {
        setCentralWidget(centralLabel(why.isEmpty() ? QStringLiteral("Keine 3D-Ansicht.") : why));
    }

    if (!problems.empty()) {
        auto* list = new QListWidget(this);
        list->setWordWrap(true);
        for (const auto& p : problems) list->addItem(QString::fromStdString(p.text()));
        auto* dock = new QDockWidget(QStringLiteral("Meldungen zum Dokument"), this);
        dock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
        dock->setWidget(list);
        addDockWidget(Qt::BottomDockWidgetArea, dock);
        // A few lines' worth: the scene stays the larger part of the window.
        resizeDocks({dock}, {std::min(60 + 18 * list->count(), 200)}, Qt::Vertical);
    }

    if (checked) {
        collisions_ = new CollisionPanel(*checked, service_.folder(), view_, this);
        collisions_->journal = [this](const std::string& line) { service_.record(line); };
        connect(collisions_, &CollisionPanel::changed, this,
                [this] { collisionCount_->setText(collisions_->summary()); });
        auto* dock = new QDockWidget(QStringLiteral("Kollisionen"), this);
        dock->setObjectName("collisionDock");
        dock->setFeatures(QDockWidget::DockWidgetMovable | QDockWidget::DockWidgetFloatable);
        dock->setWidget(collisions_);
        addDockWidget(Qt::RightDockWidgetArea, dock);
        // The scene with the cells heard while the document loaded.
        int heard = 0;
        for (int r = 0; r < cells_->rowCount(); ++r)
            for (int c = 0; c < cells_->columnCount(); ++c)
                if (const QString text = cells_->item(r, c)->toolTip(); !text.isEmpty()) {
                    collisions_->setCell(c, r + 1, text.toStdString());
                    ++heard;
                }
        collisions_->burstDone(heard);
    }
    // The new panels and view are laid out once control returns to the event loop.
    if (isVisible()) QMetaObject::invokeMethod(this, &CadWindow::sizePanels, Qt::QueuedConnection);
    emit sceneShown();
}

void CadWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!panelsSized_) sizePanels();
}

// The 3D view is what the window is for: the side panels get the width the cells need, but at
// most a little under half the window. The user may drag the splitter wider.
void CadWindow::sizePanels() {
    panelsSized_ = true;
    const int content = cells_->verticalHeader()->sizeHint().width() +
                        cells_->horizontalHeader()->length() + 2 * cells_->frameWidth() +
                        cells_->verticalScrollBar()->sizeHint().width();
    resizeDocks({cellDock_}, {std::min(content, width() * 9 / 20)}, Qt::Horizontal);
}

void CadWindow::showCommand(std::int32_t command) {
    command_->setText(QStringLiteral("Befehl %1 gestartet").arg(command));
}

void CadWindow::connectToSheet() {
    in_.clear();
    attempting_ = true;
    socket_->abort();
    socket_->connectToServer(sheetSocket_);
}

// Both "disconnected" and "error" report one loss; the first of them schedules the next try.
void CadWindow::lostSheet() {
    if (!attempting_) return;
    attempting_ = false;
    const bool steady = connectedSince_.isValid() && connectedSince_.elapsed() >= kSteadyMs;
    connectedSince_.invalidate();
    delay_ = (delay_ == 0 || steady) ? kFirstRetryMs : std::min(2 * delay_, kLongestRetryMs);
    const QString seconds = QString::number(delay_ / 1000);
    link_->setText(everConnected_
                       ? QStringLiteral("Verbindung zu \"%1\" verloren; neuer Versuch in %2 s")
                             .arg(link::kSheetAppName, seconds)
                       : QStringLiteral("\"%1\" läuft nicht; neuer Versuch in %2 s")
                             .arg(link::kSheetAppName, seconds));
    retry_->start(delay_);
}

void CadWindow::readEvents() {
    const QByteArray bytes = socket_->readAll();
    in_.append(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
    // A burst may change a cell many times: the grid shows only the last text of each, and
    // the view draws once for all of them.
    std::map<std::pair<int, int>, QString> latest;
    int events = 0;
    while (const auto line = in_.next()) {
        if (line->tooLong) continue;  // no event of a sheet; skipped up to its end
        const auto event = proto::parseEvent(line->text);
        if (!event) continue;  // the reply to subscribe
        ++events;
        service_.follow(event->cell, event->text);
        const int row = event->cell.row - 1, column = event->cell.column;
        if (row < cells_->rowCount() && column < cells_->columnCount()) {
            latest[{row, column}] =
                QString::fromUtf8(event->text.data(), static_cast<qsizetype>(event->text.size()));
            if (view_) view_->setCell(column, event->cell.row, event->text);
            if (collisions_) collisions_->setCell(column, event->cell.row, event->text);
        }
    }
    for (const auto& [at, text] : latest) {
        QTableWidgetItem* item = cells_->item(at.first, at.second);
        item->setText(QString::fromStdString(readableNumber(text.toStdString(), 2)));
        item->setToolTip(text);
    }
    // Before the frame: the view draws once control returns to the event loop.
    if (collisions_ && !latest.empty()) collisions_->burstDone(static_cast<int>(latest.size()));
    if (events > 0) emit cellsTaken(events);
}

}  // namespace kinemo::standin
