#pragma once

class QScrollArea;
class QVBoxLayout;

namespace corvalind {

// Gives the scroll area a new, empty content with a column layout and lets the old content go whole, for a
// page that draws each of its views anew. The old content is deleted later, so a press that led here ends first.
QVBoxLayout *freshScrollBody(QScrollArea *scroll);

} // namespace corvalind
