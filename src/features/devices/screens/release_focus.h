#pragma once

class QWidget;

namespace corvalind {

// Takes the keyboard focus from whatever holds it inside `container` (or the container itself). A widget
// about to be deleted calls it first, so the focus-out handlers of its fields (which commit typed values
// and call back into their owners) run while the owners still exist, not in the middle of the deletion.
void releaseFocusWithin(QWidget *container);

} // namespace corvalind
