#include "widgets/page_closer.h"

#include "widgets/page_stack.h"

#include <QPointer>
#include <QShortcut>

namespace corvalind {

void leavePage(QWidget *page, const std::function<void()> &hook)
{
    if (hook) {
        hook();
        return;
    }
    if (PageStack *stack = PageStack::of(page))
        stack->popPage(page);
}

void leaveOnEscape(QWidget *page, std::function<void()> leave)
{
    auto *shortcut = new QShortcut(QKeySequence(Qt::Key_Escape), page);
    QObject::connect(shortcut, &QShortcut::activated, page, [page = QPointer<QWidget>(page), leave] {
        if (page)
            leave();
    });
}

void PageCloser::close(QWidget *page, const std::function<void()> &hook)
{
    if (m_closing)
        return;
    m_closing = true;
    leavePage(page, hook);
}

} // namespace corvalind
