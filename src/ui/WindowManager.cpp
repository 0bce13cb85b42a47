#include "ui/WindowManager.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <new>

#include "state/Failure.h"
#include "ui/Look.h"

namespace kinemo::ui {

namespace {

// How long reports of other windows of ours are taken as echoes of our own activation.
constexpr qint64 kEchoMs = 500;

void messageBox(QMessageBox::Icon icon, const std::string& text, const QString& after = {}) {
    QMessageBox box(icon, QStringLiteral("Kinemo"), QString::fromStdString(text), QMessageBox::Ok,
                    QApplication::activeWindow());
    box.setInformativeText(after);
    // Our windows stay on top of everything; the message must not hide behind them.
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    box.exec();
}

}  // namespace

Host Host::real() {
    Host host;
    host.showFailure = [](const std::string& message) {
        std::fprintf(stderr, "Kinemo: %s\n", message.c_str());
        // Without a screen nobody could close the box, and the process would never end.
        const QString platform = QGuiApplication::platformName();
        if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) return;
        // Closing the box ends the program, and with it the windows the launcher started: say so
        // before the user finds everything gone.
        messageBox(QMessageBox::Critical, message,
                   QStringLiteral("Kinemo wird beendet, sobald diese Meldung geschlossen wird."));
    };
    host.showInputError = [](const std::string& message) {
        messageBox(QMessageBox::Warning, message);
    };
    host.exitProcess = [](int status) { std::_Exit(status); };
    return host;
}

void SetTop(QWidget& window, bool on) {
    Qt::WindowFlags flags = window.windowFlags();
    flags.setFlag(Qt::WindowStaysOnTopHint, on);
    if (flags == window.windowFlags()) return;
    // Never QWidget::setWindowFlags: it re-creates a window that exists, and moves one that
    // does not yet by its inside's place taken as its frame's, one frame off the place the
    // window was given. A window not yet created takes the flags when it is.
    window.overrideWindowFlags(flags);
    if (QWindow* handle = window.windowHandle()) handle->setFlags(flags);
}

// ---------------------------------------------------------------------------------------------

Window::Window(WindowManager& manager, const QString& name, const QString& caption, int left,
               int top, int width, int height)
    : QWidget(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      manager_(manager),
      canvas_(new QWidget(this)) {
    setObjectName(name);
    setWindowTitle(caption);
    setBackground(*this, kWindowBack);
    setFont(designFont(kDialogFont));
    const QRect design = twipsRect(left, top, width, height);
    move(design.topLeft());
    setFixedSize(design.size());
    layoutCanvas();
    manager_.add(*this);
}

Window::~Window() {
    manager_.remove(*this);
}

QMenuBar* Window::addMenuBar() {
    if (!menuBar_) {
        menuBar_ = new QMenuBar(this);
        // Menus are not dialog controls: the bar takes the font its drop-down menus show.
        menuBar_->setFont(QApplication::font(menuBar_));
        menuBar_->setAutoFillBackground(true);
        layoutCanvas();
    }
    return menuBar_;
}

void Window::layoutCanvas() {
    int menuHeight = 0;
    if (menuBar_) {
        menuHeight = menuBar_->sizeHint().height();
        menuBar_->setGeometry(0, 0, width(), menuHeight);
    }
    canvas_->setGeometry(0, menuHeight, width(), std::max(0, height() - menuHeight));
}

void Window::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutCanvas();
}

void Window::closeEvent(QCloseEvent* event) {
    // The window never closes by itself: what a close means is the window's own handler.
    event->ignore();
    if (unloading_) return;
    manager_.dispatch([this] { onClose(); });
}

// ---------------------------------------------------------------------------------------------

WindowManager::WindowManager(Host host) : host_(std::move(host)) {
    if (auto* gui = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        focusHook_ = QObject::connect(gui, &QGuiApplication::focusWindowChanged,
                                      [this](QWindow* focus) { systemActivated(focus); });
    }
}

WindowManager::~WindowManager() {
    QObject::disconnect(focusHook_);
}

void WindowManager::add(Window& window) {
    windows_.push_back(&window);
}

void WindowManager::remove(Window& window) {
    forgetMap(window);
    windows_.erase(std::remove(windows_.begin(), windows_.end(), &window), windows_.end());
    if (active_ == &window) active_ = nullptr;
    if (requested_ == &window) requested_ = nullptr;
    if (awaitedFocus_ == &window) awaitedFocus_ = nullptr;
}

void WindowManager::show(Window& window) {
    if (depth_ == 0) {
        dispatch([&] { show(window); });
        return;
    }
    if (!window.loaded_) {
        window.loaded_ = true;
        window.onLoad();
    }
    if (!window.isVisible() && !isPendingMap(window)) toMap_.push_back(&window);
    requested_ = &window;
}

void WindowManager::hide(Window& window) {
    forgetMap(window);
    window.hide();
    if (&window == active_) activeWasHidden_ = true;
}

void WindowManager::unload(Window& window) {
    forgetMap(window);
    window.unloading_ = true;
    window.hide();
    window.unloading_ = false;
    window.loaded_ = false;
    if (active_ == &window) active_ = nullptr;
    if (requested_ == &window) requested_ = nullptr;
}

bool WindowManager::isPendingMap(const Window& window) const {
    return std::find(toMap_.begin(), toMap_.end(), &window) != toMap_.end();
}

void WindowManager::forgetMap(const Window& window) {
    toMap_.erase(std::remove(toMap_.begin(), toMap_.end(), &window), toMap_.end());
}

void WindowManager::dispatch(const std::function<void()>& handler, const std::string& where) {
    if (ended_) return;
    ++depth_;
    run(handler, where);
    --depth_;
    if (depth_ == 0) settleActivation();
}

void WindowManager::run(const std::function<void()>& handler, const std::string& where) {
    // Failures carry their own German message; anything else is a fault of the program, told
    // with the handler it broke in.
    const std::string in = where.empty() ? std::string() : " in " + where;
    try {
        handler();
    } catch (const InputError& e) {
        if (!ended_) host_.showInputError(e.what());
    } catch (const Failure& e) {
        fail(e.what());
    } catch (const std::bad_alloc&) {
        fail("Interner Fehler" + in + ": Der Arbeitsspeicher reicht nicht aus.");
    } catch (const std::exception& e) {
        fail("Interner Fehler" + in + ": " + e.what());
    } catch (...) {
        fail("Interner Fehler" + in + ": unbekannte Ausnahme");
    }
}

void WindowManager::fail(const std::string& message) {
    if (ended_) return;
    // Ended before the box: its event loop delivers timers, scroll repeats and clicks, and no
    // handler may run under it, nor report a second failure.
    ended_ = true;
    host_.showFailure(message);
    endProcess(1);
}

void WindowManager::endProcess(int status) {
    ended_ = true;
    host_.exitProcess(status);
}

void WindowManager::settleActivation() {
    Window* activated = nullptr;
    while (!ended_ && requested_) {
        Window* next = requested_;
        requested_ = nullptr;
        // Showing the active window again activates it again only when it was hidden meanwhile.
        if (next == active_ && !activeWasHidden_) break;
        activeWasHidden_ = false;
        if (!(next->isVisible() || isPendingMap(*next)) || !next->loaded_) continue;
        Window* previous = active_;
        ++depth_;
        run(
            [&] {
                if (previous && previous != next && previous->loaded_) {
                    storeSharedRect(*previous);
                    previous->onDeactivate();
                }
                active_ = next;
                applySharedRect(*next);
                next->onActivate();
            },
            next->objectName().toStdString());
        --depth_;
        if (ended_) return;
        if (afterActivation) afterActivation(*next);
        activated = next;
    }
    requested_ = nullptr;
    // Windows go on the screen only now, at the place their activation gave them: a window
    // manager places a new window by its frame, but moves a shown one by what it knows of
    // the frame, which for a window only just shown is nothing yet.
    std::vector<Window*> toMap;
    toMap.swap(toMap_);
    for (Window* window : toMap) window->show();
    if (activated) {
        // Tell the window system, so that its focus agrees with ours.
        activated->raise();
        activated->activateWindow();
        awaitedFocus_ = activated;
        awaitedSince_.start();
    }
}

void WindowManager::applySharedRect(Window& window) {
    if (!sharedRect_) return;
    const SharedRect& r = *sharedRect_;
    learnFrame(window);
    const QPoint place(twipsToPixels(r.FormLeft), twipsToPixels(r.FormTop));
    const QSize size(std::max(1, twipsToPixels(r.FormWidth)),
                     std::max(1, twipsToPixels(r.FormHeight)));
    window.setFixedSize(size);
    const QMargins& frame = frame_;
    if (frame.isNull()) {
        // No frame seen yet (the first window, or none drawn): Qt places a window that was
        // never shown by its frame.
        window.move(place);
    } else {
        // Placed by its inside, which Qt does the same way whether the window is new, was
        // shown and hidden, or is on the screen.
        window.setGeometry(QRect(place + QPoint(frame.left(), frame.top()), size));
    }
}

void WindowManager::storeSharedRect(const Window& window) {
    if (!sharedRect_) return;
    SharedRect& r = *sharedRect_;
    learnFrame(window);
    // The inside's place is what the window system keeps reliably; the frame's follows from
    // the margins.
    const QMargins& frame = frame_;
    const QPoint place = window.geometry().topLeft() - QPoint(frame.left(), frame.top());
    r.FormLeft = pixelsToTwips16(place.x());
    r.FormTop = pixelsToTwips16(place.y());
    r.FormWidth = pixelsToTwips16(window.width());
    r.FormHeight = pixelsToTwips16(window.height());
}

void WindowManager::learnFrame(const QWidget& window) {
    const QRect frame = window.frameGeometry();
    const QRect inside = window.geometry();
    if (frame == inside || !frame.contains(inside)) return;
    frame_ = QMargins(inside.left() - frame.left(), inside.top() - frame.top(),
                      frame.right() - inside.right(), frame.bottom() - inside.bottom());
}

void WindowManager::systemActivated(QWindow* focus) {
    if (!focus || ended_) return;
    auto it = std::find_if(windows_.begin(), windows_.end(),
                           [&](Window* w) { return w->windowHandle() == focus; });
    if (it == windows_.end()) return;
    Window* window = *it;
    if (!window->isVisible() || !window->loaded_) return;
    if (awaitedFocus_) {
        const bool echo = window != awaitedFocus_ && awaitedSince_.elapsed() < kEchoMs;
        if (window == awaitedFocus_) awaitedFocus_ = nullptr;
        if (echo) return;
        awaitedFocus_ = nullptr;
    }
    if (window == active_) return;
    dispatch([&] { requested_ = window; });
}

}  // namespace kinemo::ui
