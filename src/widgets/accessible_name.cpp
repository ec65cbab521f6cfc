/*
 * Gives a control its tooltip, whitespace collapsed, as accessible name.
 */
#include "widgets/accessible_name.h"

#include <QWidget>

namespace corvalind {

void nameAfterTooltip(QWidget *control) { control->setAccessibleName(control->toolTip().simplified()); }

} // namespace corvalind
