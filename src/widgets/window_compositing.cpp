/*
 * Finds out whether translucent windows are blended with what lies beneath, asking the X server
 * whether a compositing manager runs.
 */
#include "widgets/window_compositing.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string>

namespace corvalind {

namespace {

// The manager of the first screen owns the selection _NET_WM_CM_S0 while it runs (the EWMH convention).
bool compositingManagerRuns(xcb_connection_t *connection)
{
    const std::string name = "_NET_WM_CM_S0";
    // The 1 asks only for an existing atom: if the name is unknown to the server, no manager can
    // own it. Replies are allocated with malloc, hence std::free.
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 1, uint16_t(name.size()), name.c_str()), nullptr),
        &std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE)
        return false;
    const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr),
        &std::free);
    return owner && owner->owner != XCB_WINDOW_NONE;
}

} // namespace

bool windowsCompose()
{
    // The interface is null on other platforms, and then the answer is true.
    const auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return !x11 || !x11->connection() || compositingManagerRuns(x11->connection());
}

} // namespace corvalind
