/*
 * Swaps a scroll area's content; takeWidget() passes ownership of the old widget to the caller,
 * which must delete it.
 */
#include "widgets/scroll_body.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace corvalind {

QVBoxLayout *freshScrollBody(QScrollArea *scroll)
{
    if (QWidget *old = scroll->takeWidget())
        old->deleteLater();
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    scroll->setWidget(body);
    return column;
}

} // namespace corvalind
