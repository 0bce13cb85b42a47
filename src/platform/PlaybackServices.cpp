#include "platform/PlaybackServices.h"

#include <QGuiApplication>
#if QT_CONFIG(xcb)
#include <QtGui/qguiapplication_platform.h>
#endif
#include <time.h>

#include <cerrno>

// After Qt: Xlib defines macros (None, Bool, Status) that Qt's headers use as names.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace kinemo::platform {

void PreciseSleeper::sleepMs(int ms) {
    if (ms <= 0) return;
    timespec deadline{};
    clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += ms / 1000;
    deadline.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
        deadline.tv_sec += 1;
        deadline.tv_nsec -= 1000000000L;
    }
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &deadline, nullptr) == EINTR) {
    }
}

struct X11EscapeKey::Impl {
    Display* display = nullptr;
    bool ownDisplay = false;
    KeyCode escape = 0;
};

X11EscapeKey::X11EscapeKey() : impl_(std::make_unique<Impl>()) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
#if QT_CONFIG(xcb)
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
        impl_->display = x11->display();
#endif
    if (!impl_->display) {
        impl_->display = XOpenDisplay(nullptr);
        impl_->ownDisplay = impl_->display != nullptr;
    }
    if (impl_->display) impl_->escape = XKeysymToKeycode(impl_->display, XK_Escape);
}

X11EscapeKey::~X11EscapeKey() {
    if (impl_->ownDisplay) XCloseDisplay(impl_->display);
}

bool X11EscapeKey::pressed() {
    if (!impl_->display || impl_->escape == 0) return false;
    char keys[32] = {};
    XQueryKeymap(impl_->display, keys);
    return (keys[impl_->escape / 8] & (1 << (impl_->escape % 8))) != 0;
}

}  // namespace kinemo::platform
