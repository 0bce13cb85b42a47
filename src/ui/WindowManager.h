#pragma once

// Our own window semantics over Qt, shared by every window of the program: load on first
// showing, activation only after the asking handler is done, activation and deactivation
// only between our own windows, hide versus unload, and one wrapper around every handler
// that turns an unhandled failure into a message and the end of the process.

#include <QElapsedTimer>
#include <QMargins>
#include <QMetaObject>
#include <QRect>
#include <QString>
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "state/State.h"
#include "ui/Controls.h"
#include "ui/Twips.h"

class QMenuBar;
class QWindow;

namespace kinemo::ui {

class WindowManager;

// Keeps the window above the windows of all applications (on) or lets it go (off), without
// moving or resizing it.
void SetTop(QWidget& window, bool on);

// What the process does with messages and with its own end. Tests put in recorders so that
// they can watch an exit instead of undergoing it.
struct Host {
    // A failure no handler dealt with: message box and standard error.
    std::function<void(const std::string&)> showFailure;
    // Text the user typed that cannot be taken: message box, the program goes on.
    std::function<void(const std::string&)> showInputError;
    // Ends the process at once: no destructors, no buffers flushed, nothing saved.
    std::function<void(int)> exitProcess;

    static Host real();
};

// Base of every window of the program. Subclasses only translate Qt events into handlers;
// the manager decides when load, activation and deactivation run.
class Window : public QWidget {
public:
    // Design place and size in twips; the shared rectangle replaces them on activation.
    Window(WindowManager& manager, const QString& name, const QString& caption, int left, int top,
           int width, int height);
    ~Window() override;

    bool isLoaded() const { return loaded_; }
    WindowManager& manager() const { return manager_; }

    // Runs handler through the manager's dispatch whenever sender emits signal.
    template <class Sender, class Signal, class Handler>
    void on(Sender* sender, Signal signal, Handler handler);

protected:
    virtual void onLoad() {}
    virtual void onActivate() {}
    virtual void onDeactivate() {}
    // The user closed the window with the frame's close control.
    virtual void onClose() = 0;

    // The area below the menu bar (if any) that the controls are placed on.
    QWidget* canvas() const { return canvas_; }
    QMenuBar* addMenuBar();
    // Builds the window's controls from its table, on the canvas.
    Controls buildControls(const ControlTable& table) { return build(*canvas_, table); }

    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class WindowManager;
    void layoutCanvas();

    WindowManager& manager_;
    QWidget* canvas_;
    QMenuBar* menuBar_ = nullptr;
    bool loaded_ = false;
    bool unloading_ = false;
};

class WindowManager {
public:
    explicit WindowManager(Host host);
    ~WindowManager();
    WindowManager(const WindowManager&) = delete;
    WindowManager& operator=(const WindowManager&) = delete;

    // Show: loads the window first when it is not loaded (its load handler runs now, inside
    // this call); asks for its activation, which runs once the outermost handler is done, and
    // puts the window on the screen right after that.
    void show(Window& window);
    void hide(Window& window);
    // Hides the window and forgets that it was loaded: the next show loads it again.
    void unload(Window& window);

    // Every handler runs through here. Unhandled failures end the process with a message;
    // input errors show a message and the program goes on. When the outermost handler has
    // returned, a pending change of the active window is carried out.
    // where names the handler ("formBewegen2: Start") for the message of an internal error.
    void dispatch(const std::function<void()>& handler, const std::string& where = {});

    // Ends the process with status through the host; no handler runs after it.
    void endProcess(int status);
    bool ended() const { return ended_; }

    Window* activeWindow() const { return active_; }

    // Every window of ours takes the shared rectangle when it becomes active, before its own
    // activation handler, and leaves its own place and size there when another one does.
    void followSharedRect(SharedRect& rect) { sharedRect_ = &rect; }

    // The window takes the shared rectangle: left, top, width, height, in this order. Left and
    // top place the window's frame; width and height are the size inside it. Window managers
    // report frames late and differently, and a size that counted them would grow by a frame
    // whenever one was not yet known; the inside size passes from window to window unchanged.
    // The frame's place is converted with the frame margins last seen (see learnFrame), so it
    // does not creep when windows are hidden and shown again.
    void applySharedRect(Window& window);
    // The window leaves its own place (of its frame) and its inside size in the shared
    // rectangle, in whole twips.
    void storeSharedRect(const Window& window);

    // The window manager's frame around our windows (all have the same decoration), as last
    // seen on one of them; empty until one was seen. Qt forgets a window's frame when it hides
    // it, and then places it by its inside: the shared place must be converted by hand.
    void learnFrame(const QWidget& window);
    const QMargins& frameMargins() const { return frame_; }

    // The window system says which window has the focus now. One of ours that is shown and
    // differs from the active one becomes active (a click on it); null (another application
    // has the focus) and windows that are not ours change nothing.
    void systemActivated(QWindow* focus);

    // Called after each activation handler, for watching the order of events.
    std::function<void(Window&)> afterActivation;

private:
    friend class Window;
    void add(Window& window);
    void remove(Window& window);
    void run(const std::function<void()>& handler, const std::string& where = {});
    void fail(const std::string& message);
    void settleActivation();
    bool isPendingMap(const Window& window) const;
    void forgetMap(const Window& window);

    Host host_;
    std::vector<Window*> windows_;
    Window* active_ = nullptr;
    Window* requested_ = nullptr;
    std::vector<Window*> toMap_;  // shown by a handler, on the screen once it is done
    bool activeWasHidden_ = false;
    // After we ask the window system to activate a window, its reports of other windows of
    // ours for a short while are echoes of the hiding and showing, not the user's clicks.
    Window* awaitedFocus_ = nullptr;
    QElapsedTimer awaitedSince_;
    QMargins frame_;
    SharedRect* sharedRect_ = nullptr;
    int depth_ = 0;
    bool ended_ = false;
    QMetaObject::Connection focusHook_;
};

template <class Sender, class Signal, class Handler>
void Window::on(Sender* sender, Signal signal, Handler handler) {
    QObject::connect(sender, signal, this, [this, sender, handler]() {
        manager_.dispatch([&] { handler(); },
                          objectName().toStdString() + ": " + sender->objectName().toStdString());
    });
}

}  // namespace kinemo::ui
