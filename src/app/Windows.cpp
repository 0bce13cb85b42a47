/*
 * Swaps the calling window for the motion window, then calls two store functions on the shared
 * state; shutdown releases the sheet before ending the process.
 */
#include "app/Windows.h"

#include "link/Sheet.h"
#include "store/Store.h"

namespace kinemo::app {

void Windows::openMotionWindow(ui::Window& from) {
    context_.manager.hide(from);
    context_.manager.show(*motion);
    store::ModEinlesenAllePos(context_.state);
    store::ModEinlesenEinstellung1(context_.state);
}

void Windows::shutdown() {
    link::releaseSheet(context_.state);
    context_.manager.endProcess(0);
}

}  // namespace kinemo::app
