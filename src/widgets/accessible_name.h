#pragma once

class QWidget;

namespace corvalind {

// Names a control that shows only an icon after its tooltip, the words a sighted user reads on hover: a screen
// reader announces a control by its name and offers the tooltip only as a description. The tooltip's line breaks
// are for the bubble and become spaces. Call it after the tooltip is set, and again when it changes.
void nameAfterTooltip(QWidget *control);

} // namespace corvalind
