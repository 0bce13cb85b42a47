#pragma once

// The CAD window's collision panel: after every burst of cells it checks the scene for links
// that touch, shows them ("Kollision: A Unterarm ↔ D Drehteller") with the clearance between
// the robots, colours them red in the view, and during a playback lists the steps that
// collided, so that the first bad position can be found after the run.

#include <QElapsedTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "cad/scene/Collision.h"

class QCheckBox;
class QLabel;
class QListWidget;

namespace kinemo::standin {

class CadView;

class CollisionPanel : public QWidget {
    Q_OBJECT
public:
    // documentFolder: the folder of the document, whose data folder holds the taught positions
    // that name the playback's segments. view may be null (no 3D view on this platform).
    CollisionPanel(const scene::Assembly& assembly, std::string documentFolder, CadView* view,
                   QWidget* parent = nullptr);
    ~CollisionPanel() override;

    // A cell of the sheet: column 0..5 (A..F), row 1..10.
    void setCell(int column, int row, std::string_view text);
    // A burst of cells has been taken in (cells: how many it changed): check the new poses.
    void burstDone(int cells);

    // One line per change of the colliding set, for the journal.
    std::function<void(const std::string&)> journal;

    const std::vector<scene::Contact>& contacts() const { return contacts_; }
    // "Keine Kollision" or "2 Kollisionen", for the status bar.
    QString summary() const;
    QListWidget* playbackSteps() const { return steps_; }
    double lastCheckSeconds() const { return lastCheckSeconds_; }
    const scene::CollisionWorld& world() const { return *world_; }

signals:
    void changed();

private:
    void startRun();
    int taughtPosition() const;

    scene::Assembly assembly_;
    std::unique_ptr<scene::CollisionWorld> world_;
    std::string documentFolder_;
    CadView* view_;
    std::vector<bool> moved_;
    std::array<double, 60> sheet_;
    std::vector<scene::Contact> contacts_;
    bool started_ = false;
    // The playback: the taught positions' cells, the position the run last passed and the
    // steps since.
    std::vector<std::array<double, 60>> positions_;
    bool inRun_ = false;
    int segmentFrom_ = 0, step_ = 0;
    QElapsedTimer sincePlayback_;
    QString lastListed_;
    std::vector<scene::Contact> listedContacts_;
    double lastCheckSeconds_ = 0;

    QLabel* pairs_;
    QLabel* clearance_;
    QCheckBox* withClearance_;
    QListWidget* steps_;
};

}  // namespace kinemo::standin
