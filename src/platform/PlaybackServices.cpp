#include "platform/PlaybackServices.h"

#include <QGuiApplication>
#if QT_CONFIG(xcb)
#include <QtGui/qguiapplication_platform.h>
#endif
#include <time.h>

#include <cerrno>

// After Qt: Xlib defines macros (None, Bool, Status) that Qt's headers use as names.
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>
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
    KeyCode escape = 0;
    int xinput = -1;  // major opcode of X Input 2, -1 without it
    bool watching = false;

    // Selects the raw key presses of every keyboard (or none) on the root window, where the
    // server reports them whichever window has the focus.
    void selectRawPresses(bool on) {
        if (xinput < 0) return;
        unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
        if (on) XISetMask(bits, XI_RawKeyPress);
        XIEventMask mask{XIAllDevices, static_cast<int>(sizeof bits), bits};
        XISelectEvents(display, DefaultRootWindow(display), &mask, 1);
    }
    // Takes every event that has reached us; true when one was a press of Escape. The round
    // trip first makes sure that every press the server has made so far is among them.
    bool takePresses() {
        XSync(display, False);
        bool escapePressed = false;
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            XGenericEventCookie* cookie = &event.xcookie;
            if (cookie->type != GenericEvent || cookie->extension != xinput) continue;
            if (!XGetEventData(display, cookie)) continue;
            if (cookie->evtype == XI_RawKeyPress &&
                static_cast<const XIRawEvent*>(cookie->data)->detail == escape)
                escapePressed = true;
            XFreeEventData(display, cookie);
        }
        return escapePressed;
    }
    bool down() {
        char keys[32] = {};
        XQueryKeymap(display, keys);
        return (keys[escape / 8] & (1 << (escape % 8))) != 0;
    }
};

X11EscapeKey::X11EscapeKey() : impl_(std::make_unique<Impl>()) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
    // The server Qt shows the windows on; a connection of our own to it.
    QByteArray name;
#if QT_CONFIG(xcb)
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
        if (Display* qt = x11->display()) name = DisplayString(qt);
#endif
    impl_->display = XOpenDisplay(name.isEmpty() ? nullptr : name.constData());
    if (!impl_->display) return;
    impl_->escape = XKeysymToKeycode(impl_->display, XK_Escape);
    int event = 0, error = 0, major = 2, minor = 2;
    if (XQueryExtension(impl_->display, "XInputExtension", &impl_->xinput, &event, &error) &&
        XIQueryVersion(impl_->display, &major, &minor) == Success && major >= 2)
        return;
    impl_->xinput = -1;
}

X11EscapeKey::~X11EscapeKey() {
    if (impl_->display) XCloseDisplay(impl_->display);
}

void X11EscapeKey::startWatching() {
    if (!impl_->display) return;
    impl_->selectRawPresses(true);
    impl_->takePresses();  // what came before does not count
    impl_->watching = true;
}

void X11EscapeKey::stopWatching() {
    if (!impl_->display || !impl_->watching) return;
    impl_->selectRawPresses(false);
    impl_->takePresses();
    impl_->watching = false;
}

bool X11EscapeKey::pressed() {
    if (!impl_->display || impl_->escape == 0) return false;
    const bool tapped = impl_->watching && impl_->takePresses();
    return tapped || impl_->down();
}

}  // namespace kinemo::platform
