#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace corvalind {

enum class IconKind;

// The small icon in the primary colour at the end of a suggestion field while the field holds a chosen record
// ("Es ist ein\nGerät ausgewählt"); hidden until the caller shows it. It takes no focus, and screen readers hear
// the tooltip's words.
QLabel *choiceMark(QWidget *owner, IconKind icon, const QString &tooltip);

} // namespace corvalind
