#pragma once

namespace corvalind {

// Whether the window system shows a translucent window over what lies beneath it. On X11 that takes a compositing
// manager; without one a translucent window's see-through parts come out black. Other window systems compose.
bool windowsCompose();

} // namespace corvalind
