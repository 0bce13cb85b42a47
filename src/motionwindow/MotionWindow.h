/*
 * Declares the motion playback window, a ui::Window that holds references to the shared context, a
 * sleeper and the Escape key service, plus raw pointers to its controls and one private handler
 * per scroll bar and button.
 */
#pragma once

#include <array>

#include "platform/PlaybackServices.h"
#include "ui/Context.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollBar;

namespace kinemo::motionwindow {

// formBewegen2: start and target position, the two playback settings, the current position,
// and the Start button that plays back inside its click handler.
class MotionWindow : public kinemo::ui::Window {
public:
    // The sleeper and escape key are the platform playback services, which tests can replace with
    // fakes; the window keeps references, so all three arguments must outlive it.
    MotionWindow(kinemo::ui::Context& context, platform::Sleeper& sleeper,
                 platform::EscapeKey& escape);
    static const kinemo::ui::ControlTable& table();

protected:
    void onLoad() override;
    void onActivate() override;
    void onClose() override;

private:
    void scrZwischnenschritteChange();
    void scrZeitProSchrittChange();
    void cmdAktualisierenClick();
    void StartClick();
    void cmdEinrichtenClick();
    void cmdOKClick();

    kinemo::ui::Context& context_;
    platform::Sleeper& sleeper_;
    platform::EscapeKey& escape_;

    QLabel* Label1;
    QLineEdit* txtStart;
    QLabel* Label2;
    QLineEdit* txtZiel;
    QPushButton* cmdAktualisieren;
    QLabel* E;
    QScrollBar* scrZwischnenschritte;
    kinemo::ui::ControlArray<QLabel> Label4;
    QLineEdit* Text1;
    QLabel* Label3;
    QScrollBar* scrZeitProSchritt;
    QLineEdit* Text2;
    QLabel* Label5;
    QLabel* lblAktuellePos0;
    QLabel* lblSTRICH0;
    QLabel* lblPosGesamt1;
    QPushButton* Start;
    QPushButton* cmdEinrichten;
    QPushButton* cmdOK;
};

}  // namespace kinemo::motionwindow
