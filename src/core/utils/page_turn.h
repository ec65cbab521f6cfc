#pragma once

namespace corvalind {

// What a list's paging controls ask for. The list's state holder turns it into a page against the page it
// shows, so a list can be turned where the backend's offsets no longer reach.
enum class PageTurn { first, previous, next, last, again };

} // namespace corvalind
