#pragma once

#include <QElapsedTimer>
#include <QMainWindow>
#include <cstdint>

#include "cad/scene/AssemblyReader.h"
#include "link/Protocol.h"

class QDockWidget;
class QLabel;
class QLocalSocket;
class QTableWidget;
class QTimer;

namespace kinemo::standin {

class CadService;
class CadView;
class CollisionPanel;

// The CAD window: the active document's robots in 3D (or why there are none), and the sixty
// axis cells of the spreadsheet, which it follows as a subscriber. The status bar holds the
// document's name, the link to the sheet and the last command.
class CadWindow : public QMainWindow {
    Q_OBJECT
public:
    // withView: false where no OpenGL is to be had (the reason is shown instead).
    CadWindow(const QString& document, scene::LoadedDocument loaded, const QString& sheetSocket,
              CadService& service, bool withView, const QString& noViewReason = {});
    // While the document loads elsewhere: the window says so until showScene.
    CadWindow(const QString& document, const QString& sheetSocket, CadService& service,
              bool withView, const QString& noViewReason = {});
    // The loaded document: its scene (or why there is none) and its problems.
    void showScene(scene::LoadedDocument loaded);
    ~CadWindow() override;
    void showCommand(std::int32_t command);

    CadView* view() const { return view_; }
    CollisionPanel* collisions() const { return collisions_; }
    // The wait before the next attempt to reach the sheet, in milliseconds.
    int retryDelay() const { return delay_; }
    // Bytes of an unfinished line from the sheet held: at most one event line's worth, however
    // long a line the sheet sends.
    std::size_t heldBytes() const { return in_.buffered(); }

signals:
    // A read from the sheet has been taken in: every cell it brought is in the grid and the
    // view (which draws them once control returns to the event loop).
    void cellsTaken(int events);
    // The loaded document is shown.
    void sceneShown();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void sizePanels();
    void connectToSheet();
    void readEvents();
    void lostSheet();

    QString document_;
    bool withView_ = false;
    QString noViewReason_;
    QString sheetSocket_;
    CadService& service_;
    CadView* view_ = nullptr;
    CollisionPanel* collisions_ = nullptr;
    QLabel* collisionCount_ = nullptr;
    QLabel* link_ = nullptr;
    QLabel* command_ = nullptr;
    QTableWidget* cells_ = nullptr;
    QDockWidget* cellDock_ = nullptr;
    bool panelsSized_ = false;
    QLocalSocket* socket_ = nullptr;
    QTimer* retry_ = nullptr;
    // Each read is searched for line ends only in its new bytes; an overlong line is dropped.
    link::protocol::LineSplitter in_{link::protocol::kMaxEventBytes};
    bool attempting_ = false;
    bool everConnected_ = false;
    QElapsedTimer connectedSince_;
    int delay_ = 0;
};

}  // namespace kinemo::standin
