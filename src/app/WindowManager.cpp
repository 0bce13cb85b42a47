#include "app/WindowManager.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "app/Frame.h"
#include "state/Failure.h"

namespace kinemo::app {

namespace {

// How long reports of other windows of ours are taken as echoes of our own activation.
constexpr qint64 kEchoMs = 500;

void messageBox(QMessageBox::Icon icon, const std::string& text) {
    QMessageBox box(icon, QStringLiteral("Kinemo"), QString::fromStdString(text), QMessageBox::Ok,
                    QApplication::activeWindow());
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
        messageBox(QMessageBox::Critical, message);
    };
    host.showInputError = [](const std::string& message) {
        messageBox(QMessageBox::Warning, message);
    };
    host.exitProcess = [](int status) { std::_Exit(status); };
    return host;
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
    setBackground(*this, QColor(128, 128, 255));
    // The dialog font, for every control that names none of its own. Its stand-ins run about
    // a tenth wider than the narrow bitmap face the places were laid out for, so it is set a
    // tenth smaller: "Langsam" then fits its 41-pixel label.
    setFont(designFont("MS Sans Serif", 7.5));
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

void WindowManager::dispatch(const std::function<void()>& handler) {
    if (ended_) return;
    ++depth_;
    run(handler);
    --depth_;
    if (depth_ == 0) settleActivation();
}

void WindowManager::run(const std::function<void()>& handler) {
    try {
        handler();
    } catch (const InputError& e) {
        if (!ended_) host_.showInputError(e.what());
    } catch (const std::exception& e) {
        fail(e.what());
    } catch (...) {
        fail("Unbekannter Fehler");
    }
}

void WindowManager::fail(const std::string& message) {
    if (ended_) return;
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
        run([&] {
            if (previous && previous != next && previous->loaded_) {
                if (sharedRect_) storeSharedRect(*sharedRect_, *previous);
                previous->onDeactivate();
            }
            active_ = next;
            if (sharedRect_) applySharedRect(*sharedRect_, *next);
            next->onActivate();
        });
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

}  // namespace kinemo::app
