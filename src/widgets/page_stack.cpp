#include "widgets/page_stack.h"

#include <QStackedLayout>

#include <qcoro/qcorosignal.h>

namespace corvalind {

PageStack::PageStack(QWidget *parent)
    : QWidget(parent)
    , m_layout(new QStackedLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
}

PageStack *PageStack::of(const QWidget *widget)
{
    for (auto *current = const_cast<QWidget *>(widget); current; current = current->parentWidget()) {
        if (auto *stack = qobject_cast<PageStack *>(current))
            return stack;
    }
    return nullptr;
}

void PageStack::setRoot(QWidget *root)
{
    while (m_layout->count() > 0) {
        QWidget *page = m_layout->widget(m_layout->count() - 1);
        m_layout->removeWidget(page);
        Q_EMIT pagePopped(page);
        page->deleteLater();
    }
    m_layout->addWidget(root);
    m_layout->setCurrentWidget(root);
    Q_EMIT topChanged(root);
}

QWidget *PageStack::root() const { return m_layout->count() > 0 ? m_layout->widget(0) : nullptr; }

QWidget *PageStack::top() const { return m_layout->count() > 0 ? m_layout->widget(m_layout->count() - 1) : nullptr; }

int PageStack::depth() const { return m_layout->count(); }

void PageStack::pushPage(QWidget *page)
{
    m_layout->addWidget(page);
    m_layout->setCurrentWidget(page);
    page->setFocus();
    Q_EMIT topChanged(page);
}

QCoro::Task<> PageStack::push(QWidget *page)
{
    QPointer<PageStack> self(this);
    QPointer<QWidget> watched(page);
    pushPage(page);
    while (self && watched && m_layout->indexOf(watched) >= 0) {
        // The page is deleted later; its removal from the stack is what ends the wait.
        const auto popped = co_await qCoro(self.data(), &PageStack::pagePopped);
        if (popped == watched.data())
            break;
    }
}

void PageStack::pop()
{
    if (m_layout->count() > 1)
        popPage(top());
}

void PageStack::popPage(QWidget *page)
{
    const int index = m_layout->indexOf(page);
    if (index <= 0)
        return;
    while (m_layout->count() > index) {
        QWidget *removed = m_layout->widget(m_layout->count() - 1);
        m_layout->removeWidget(removed);
        removed->hide();
        Q_EMIT pagePopped(removed);
        removed->deleteLater();
    }
    QWidget *newTop = top();
    m_layout->setCurrentWidget(newTop);
    Q_EMIT topChanged(newTop);
}

} // namespace corvalind
