/*
 * Tracks the sheet's sixty axis cells, poses the robots from them and checks the scene for
 * touching links. setCell stores each cell both in sheet_ and in the robot with the matching
 * letter, and marks that robot moved. burstDone, called once after a burst of setCell calls,
 * re-places only the moved robots in the collision world, then updates the pair and clearance
 * labels, the view's red links and the journal. A burst that writes all sixty cells counts as a
 * playback step: startRun reads the taught positions from the data folder, and taughtPosition
 * matches the sheet against them to name where each collided step lay.
 */
#include "cad/CollisionPanel.h"

#include <QCheckBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>

#include "cad/CadView.h"
#include "cad/scene/Kinematics.h"
#include "state/State.h"
#include "store/DataFolder.h"
#include "store/Formats.h"

namespace kinemo::standin {

namespace {

// Six columns of ten rows. sheet_ and every entry of positions_ use the same layout, index column
// * 10 + row - 1.
constexpr int kCells = 60;
// A playback step writes every cell; a pause this long between two ends a run.
constexpr qint64 kRunPauseMs = 2000;

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// The file's bytes, or nothing when it cannot be read (the CAD never creates data files).
std::string bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return in ? std::string(std::istreambuf_iterator<char>(in), {}) : std::string();
}

}  // namespace

CollisionPanel::CollisionPanel(const scene::Assembly& assembly, std::string documentFolder,
                               CadView* view, QWidget* parent)
    : QWidget(parent),
      assembly_(assembly),
      world_(std::make_unique<scene::CollisionWorld>(assembly_)),
      documentFolder_(std::move(documentFolder)),
      view_(view),
      moved_(assembly_.robots.size(), false) {
    // Every cell starts unknown, so no taught position can match until the sheet has sent all
    // sixty cells.
    sheet_.fill(std::numeric_limits<double>::quiet_NaN());
    auto* layout = new QVBoxLayout(this);
    pairs_ = new QLabel(this);
    pairs_->setObjectName("collisionPairs");
    pairs_->setWordWrap(true);
    pairs_->setTextFormat(Qt::PlainText);
    clearance_ = new QLabel(this);
    clearance_->setObjectName("clearance");
    clearance_->setWordWrap(true);
    withClearance_ = new QCheckBox(QStringLiteral("Abstand zwischen den Robotern berechnen"), this);
    withClearance_->setChecked(true);
    // A re-check with no cells changed: zero takes neither playback branch, so the run is neither
    // advanced nor ended.
    connect(withClearance_, &QCheckBox::toggled, this, [this] { burstDone(0); });
    steps_ = new QListWidget(this);
    steps_->setObjectName("collidedSteps");
    auto* clear = new QPushButton(QStringLiteral("Liste leeren"), this);
    connect(clear, &QPushButton::clicked, steps_, &QListWidget::clear);
    layout->addWidget(pairs_);
    layout->addWidget(clearance_);
    layout->addWidget(withClearance_);
    layout->addWidget(new QLabel(QStringLiteral("Kollisionen im Ablauf:"), this));
    layout->addWidget(steps_, 1);
    layout->addWidget(clear, 0, Qt::AlignRight);
}

CollisionPanel::~CollisionPanel() = default;

void CollisionPanel::setCell(int column, int row, std::string_view text) {
    // Anything outside columns A..F or rows 1..kAxesPerRobot is ignored.
    if (column < 0 || column >= 6 || row < 1 || row > scene::kAxesPerRobot) return;
    const auto number = scene::cellNumber(text);
    // Text that is no number becomes NaN, which no taught position matches.
    const double value = number ? *number : std::nan("");
    // For example column 2, row 4 is cell C4: it is stored at index 23 and in robot C's fourth
    // cell.
    sheet_[static_cast<std::size_t>(column * 10 + row - 1)] = value;
    for (std::size_t i = 0; i < assembly_.robots.size(); ++i) {
        auto& robot = assembly_.robots[i];
        if (robot.letter != static_cast<char>('A' + column)) continue;
        robot.cells[static_cast<std::size_t>(row - 1)] = value;
        moved_[i] = true;
    }
}

QString CollisionPanel::summary() const {
    if (contacts_.empty()) return QStringLiteral("Keine Kollision");
    return contacts_.size() == 1 ? QStringLiteral("1 Kollision")
                                 : QStringLiteral("%1 Kollisionen").arg(contacts_.size());
}

void CollisionPanel::burstDone(int cells) {
    QElapsedTimer timer;
    timer.start();
    for (std::size_t i = 0; i < assembly_.robots.size(); ++i) {
        const auto& robot = assembly_.robots[i];
        // Robots whose cells did not change keep their placement. A robot without a model is never
        // placed, and its moved flag stays set.
        if (!moved_[i] || !robot.model) continue;
        world_->place(i, scene::linkFrames(*robot.model, robot.base, scene::jointValues(robot)));
        moved_[i] = false;
    }
    auto contacts = world_->contacts();
    std::optional<scene::Clearance> clearance;
    if (withClearance_->isChecked()) clearance = world_->clearance();
    // Time taken by the placements, the contact check and the clearance together, in seconds.
    lastCheckSeconds_ = static_cast<double>(timer.nsecsElapsed()) / 1e9;

    // The journal starts from "none": it tells only of collisions that come and go.
    const bool changedSet = !started_ || contacts != contacts_;
    // The first check sets the labels and the view even with no contacts, but writes a journal
    // line only if something already touches. So a first burst with no contacts writes nothing, a
    // later burst bringing a contact writes "collision" with that pair's key, and the burst that
    // clears it writes "collision none".
    const bool journalled = started_ || !contacts.empty();
    started_ = true;
    contacts_ = std::move(contacts);
    if (changedSet) {
        // Several keys are joined as "collision k1; k2".
        std::string line = "collision";
        for (std::size_t i = 0; i < contacts_.size(); ++i)
            line += (i ? "; " : " ") + world_->key(contacts_[i]);
        if (contacts_.empty()) line += " none";
        if (journal && journalled) journal(line);
        QStringList lines;
        for (const auto& c : contacts_)
            lines << QStringLiteral("Kollision: ") + q(world_->label(c));
        pairs_->setText(lines.isEmpty() ? QStringLiteral("Keine Kollision") : lines.join('\n'));
        pairs_->setStyleSheet(
            lines.isEmpty() ? QString() : QStringLiteral("color: #b00000; font-weight: bold"));
        // Each colliding link of a robot, as (robot, link); a contact with the floor colours only
        // the robot's side.
        std::set<std::pair<int, int>> red;
        for (const auto& c : contacts_)
            for (const auto& id : {c.a, c.b})
                if (id.robot != scene::LinkId::kFloor) red.insert({id.robot, id.link});
        if (view_) view_->setColliding(std::move(red));
    }
    if (clearance) {
        // The distance is in metres and is shown in millimetres with one decimal: 0.0123 becomes
        // "12.3 mm".
        clearance_->setText(QStringLiteral("Kleinster Abstand zwischen Robotern: %1 mm (%2)")
                                .arg(QString::number(clearance->distance * 1000, 'f', 1),
                                     q(world_->label(scene::Contact{clearance->a, clearance->b}))));
    } else {
        clearance_->setText(withClearance_->isChecked()
                                ? QStringLiteral("Kleinster Abstand: weniger als zwei Roboter")
                                : QStringLiteral("Der Abstand wird nicht berechnet."));
    }

    // A playback writes all sixty cells each step.
    if (cells >= kCells) {
        // A new run begins on the first playback step after any shorter burst, or after more than
        // two seconds without a step. It clears the list.
        if (!inRun_ || !sincePlayback_.isValid() || sincePlayback_.elapsed() > kRunPauseMs)
            startRun();
        sincePlayback_.start();
        // Reaching a taught position starts a segment from it; any other step counts on from the
        // last. Example: the position itself reads "Position 2", the steps after it read "Position
        // 2 → 3, Schritt 1", then "Schritt 2", and so on. Before the first position is reached,
        // they read just "Schritt 1", "Schritt 2".
        const int at = taughtPosition();
        if (at > 0) {
            segmentFrom_ = at;
            step_ = 0;
        } else {
            ++step_;
        }
        if (!contacts_.empty()) {
            QString where;
            if (segmentFrom_ == 0)
                where = QStringLiteral("Schritt %1").arg(step_);
            else if (step_ == 0)
                where = QStringLiteral("Position %1").arg(segmentFrom_);
            else
                where = QStringLiteral("Position %1 \u2192 %2, Schritt %3")
                            .arg(segmentFrom_)
                            .arg(segmentFrom_ + 1)
                            .arg(step_);
            // A playback may stop twice at a position (its last step lands within a unit of
            // it): the same place with the same pairs is listed once.
            if (where != lastListed_ || contacts_ != listedContacts_) {
                // One list line for each colliding pair at this step.
                for (const auto& c : contacts_) steps_->addItem(where + ": " + q(world_->label(c)));
                steps_->scrollToBottom();
                lastListed_ = where;
                listedContacts_ = contacts_;
            }
        }
    } else if (cells > 0) {
        // A burst of fewer than sixty cells is an edit, not a playback step, so the next full
        // burst starts a new run.
        inRun_ = false;
    }
    // Emitted after every check, whether or not anything changed.
    emit changed();
}

// A new run: its list starts empty, and the taught positions are read as they are now.
void CollisionPanel::startRun() {
    inRun_ = true;
    segmentFrom_ = 0;
    step_ = 0;
    steps_->clear();
    lastListed_.clear();
    positions_.clear();
    // The number of taught positions is totals[0]. Each position p has six row files of ten 16-bit
    // values, stored in the same column * 10 + row layout as sheet_.
    const store::DataFolder folder(documentFolder_);
    // Totals start at zero, so if totals[0] stays zero no position is loaded.
    std::int16_t totals[2] = {0, 0};
    store::decodeInt16s(bytesOf(folder.totalsPath()), totals, 2);
    // p > 0 ends the loop should incrementing past the int16 maximum wrap p negative.
    for (std::int16_t p = 1; p > 0 && p <= totals[0]; ++p) {
        std::array<double, kCells> cells;
        for (int r = 1; r <= 6; ++r) {
            std::int16_t values[10] = {};
            store::decodeInt16s(bytesOf(folder.positionPath(r, p)), values, 10);
            for (int a = 0; a < 10; ++a)
                cells[static_cast<std::size_t>((r - 1) * 10 + a)] = values[a];
        }
        positions_.push_back(cells);
    }
}

// The taught position whose cells the sheet holds now (1-based), or 0. A playback ends its
// segments within one unit of the taught values, so that is near enough.
int CollisionPanel::taughtPosition() const {
    // The first matching position wins. Example: a sheet value of 45.4 against a taught 45
    // matches, while 46.2 does not. A single NaN cell rules out every position.
    for (std::size_t p = 0; p < positions_.size(); ++p) {
        bool same = true;
        for (std::size_t c = 0; same && c < sheet_.size(); ++c)
            same = !std::isnan(sheet_[c]) && std::abs(sheet_[c] - positions_[p][c]) <= 1.0;
        // Positions are numbered from 1 so that 0 can mean none.
        if (same) return static_cast<int>(p) + 1;
    }
    return 0;
}

}  // namespace kinemo::standin
