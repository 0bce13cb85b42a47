#pragma once

#include <QString>
#include <string>
#include <vector>

#include "ui/Context.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;

namespace kinemo::teach {

// FormEinrichtenA..F, one class made six times: ten axis scroll bars that drive robot R's
// cells, the position scroll bar that steps through the taught positions, the four pose
// commands, and the ways to the other windows. The six differ only in their robot, in window
// A's load (it rereads the totals file and the poses), in window F's standing on top (taken at
// every activation, not at load) and in two steps of "Einrichten" (windows B to E only).
class TeachWindow : public ui::Window {
public:
    TeachWindow(ui::Context& context, int robot);
    int robot() const { return robot_; }

    // The controls of every teach window; the robot changes only the caption.
    static const ui::ControlTable& table();

protected:
    void onLoad() override;
    void onActivate() override;
    void onClose() override;

private:
    // Axis jogging: the events of the control array HScroll1, which get the index that moved
    // and, as designed, do not use it.
    void HScroll1Change(int index);
    void HScroll1Scroll(int index);
    // Position navigation.
    void HScroll2Change();
    void HScroll2Scroll();
    // The position commands and the ways out.
    void cmdSpeichernClick();
    void cmdEinrichtenClick();
    void cmdKopierenClick();
    void cmdEinfuegenClick();
    void cmdBewegenClick();
    void cmdSchliessenClick();
    void cmdDirektClick(int robot);

    // Steps the handlers share.
    RobotState& own();
    void writeAxisCells();
    void readAxisLabels();
    void showAxisValuesFromBars();
    void setAxisBars(const Pose& pose);
    // The five other robots' poses in memory into their cells (written, not yet synced).
    void writeOtherRobotsCells();
    void takePoseFromBars();
    void showPositionNumbers();
    void setPositionBar();
    void positionStep(bool writeOtherRobots);
    bool movesOthersOnEinrichten() const { return robot_ >= 2 && robot_ <= 5; }

    ui::Context& context_;
    const int robot_;

    ui::ControlArray<QLineEdit> txtInfo;    // 0..9
    ui::ControlArray<QScrollBar> HScroll1;  // 1..10
    ui::ControlArray<QLabel> Label2;        // 0..9
    QLabel* Label3 = nullptr;
    QLabel* lblAktuellePos = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label4 = nullptr;
    QPushButton* cmdSpeichern = nullptr;
    QPushButton* cmdEinrichten = nullptr;
    QScrollBar* HScroll2 = nullptr;
    QPushButton* cmdKopieren = nullptr;
    QPushButton* cmdEinfuegen = nullptr;
    QPushButton* cmdBewegen = nullptr;
    QPushButton* cmdSchliessen = nullptr;
};

}  // namespace kinemo::teach
