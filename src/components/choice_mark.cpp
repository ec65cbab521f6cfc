/*
 * Builds a hidden icon label, coloured once from the current scheme.
 */
#include "components/choice_mark.h"

#include "components/theme.h"
#include "widgets/icons.h"

#include <QLabel>

namespace corvalind {

QLabel *choiceMark(QWidget *owner, IconKind icon, const QString &tooltip)
{
    auto *mark = new QLabel(owner);
    mark->setPixmap(makeIcon(icon, currentScheme().primary).pixmap(QSize(22, 22)));
    mark->setToolTip(tooltip);
    // The tooltip's line breaks become blanks: "ein\nGerät" gives "ein Gerät".
    mark->setAccessibleName(QString(tooltip).replace(u'\n', u' '));
    mark->setFocusPolicy(Qt::NoFocus);
    mark->hide();
    return mark;
}

} // namespace corvalind
