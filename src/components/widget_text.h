#pragma once

#include <QString>

#include <optional>

class QWidget;

namespace corvalind {

// The first plain text inside a widget, searched depth first in layout order, at most 4 levels below
// `widget`: a label answers its text (a picture label answers nothing), any other widget the first answer
// of its children. The mobile list cards use it to tell empty cells from filled ones.
std::optional<QString> findFirstTextInWidget(const QWidget *widget, int depth = 0);

} // namespace corvalind
