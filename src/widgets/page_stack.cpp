#include "widgets/page_stack.h"

#include "widgets/page_closer.h"

#include <QStackedLayout>

#include <qcoro/qcorosignal.h>

#include <utility>

namespace corvalind {

PageStack::PageStack(QWidget *parent)
    : QWidget(parent)
    , m_layout(new QStackedLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
}

PageStack::~PageStack()
{
    // The waiting frames awaited a signal of their own wait object, not of this stack, so they still resume:
    // on the next turn of the event loop, never while this stack is half destroyed.
    for (PendingPush &pending : std::exchange(m_pending, {})) {
        disconnect(pending.pageGone);
        QMetaObject::invokeMethod(
            pending.wait.get(), [wait = pending.wait] { Q_EMIT wait->finished(); }, Qt::QueuedConnection);
    }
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
    QList<QWidget *> removed;
    while (m_layout->count() > 0) {
        QWidget *page = m_layout->widget(m_layout->count() - 1);
        m_layout->removeWidget(page);
        Q_EMIT pagePopped(page);
        page->deleteLater();
        removed << page;
    }
    m_layout->addWidget(root);
    m_layout->setCurrentWidget(root);
    Q_EMIT topChanged(root);
    finishWaitsFor(removed);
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
    auto wait = std::make_shared<PageWait>();
    // A page deleted by someone else ends the wait as well as its removal from the stack does.
    const QMetaObject::Connection pageGone = connect(page, &QObject::destroyed, this,
                                                     [this, page] { finishWaitsFor(page); });
    m_pending.push_back({page, wait, pageGone});
    pushPage(page);
    // Nothing of the stack is touched after this: it may be gone.
    co_await qCoro(wait.get(), &PageWait::finished);
}

void PageStack::finishWaitsFor(const QWidget *page)
{
    // The frames resume on the next turn of the event loop (the awaited signal is queued); by then the
    // stack may be gone, which is why they touch nothing of it.
    std::vector<std::shared_ptr<PageWait>> finished;
    std::erase_if(m_pending, [&](const PendingPush &pending) {
        if (pending.page != page)
            return false;
        disconnect(pending.pageGone);
        finished.push_back(pending.wait);
        return true;
    });
    for (const auto &wait : finished)
        Q_EMIT wait->finished();
}

void PageStack::finishWaitsFor(const QList<QWidget *> &pages)
{
    for (const QWidget *page : pages)
        finishWaitsFor(page);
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
    QList<QWidget *> removedPages;
    while (m_layout->count() > index) {
        QWidget *removed = m_layout->widget(m_layout->count() - 1);
        m_layout->removeWidget(removed);
        removed->hide();
        Q_EMIT pagePopped(removed);
        removed->deleteLater();
        removedPages << removed;
    }
    QWidget *newTop = top();
    m_layout->setCurrentWidget(newTop);
    Q_EMIT topChanged(newTop);
    finishWaitsFor(removedPages);
}

QWidget *PageStack::topmostUnsavedPage() const
{
    for (int index = m_layout->count() - 1; index >= 0; --index) {
        if (QWidget *page = m_layout->widget(index); hasUnsavedChanges(page))
            return page;
    }
    return nullptr;
}

} // namespace corvalind
