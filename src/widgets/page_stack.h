#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <vector>

class QStackedLayout;

namespace corvalind {

// What a frame suspended in PageStack::push() waits on. It is not the stack: a stack destroyed while frames
// wait still resumes them through this.
class PageWait : public QObject
{
    Q_OBJECT
Q_SIGNALS:
    void finished();
};

// Navigation by pages: a stack of full-size pages of which only the top one is shown. The bottom page is
// the root (the gate); screens push editors and full-window notices on top and pop them again. A pushed
// page is owned by the stack and deleted when it is popped.
class PageStack : public QWidget
{
    Q_OBJECT
public:
    explicit PageStack(QWidget *parent = nullptr);
    // Frames waiting in push() resume on the next turn of the event loop, after the stack is gone.
    ~PageStack() override;

    // The stack `widget` lives in (itself or an ancestor), or nullptr.
    static PageStack *of(const QWidget *widget);

    // Replaces every page by `root`.
    void setRoot(QWidget *root);
    QWidget *root() const;
    QWidget *top() const;
    int depth() const;

    // Pushes a page; completes when it has been popped or deleted, or the stack is gone. The caller must not
    // assume that the stack still exists when it resumes.
    QCoro::Task<> push(QWidget *page);
    // Pushes without waiting.
    void pushPage(QWidget *page);
    // Removes the top page unless it is the root.
    void pop();
    // Removes `page` and everything above it (never the root).
    void popPage(QWidget *page);
    // The highest page holding changes that leaving would lose (see setUnsavedCheck), or nullptr.
    QWidget *topmostUnsavedPage() const;

Q_SIGNALS:
    void pagePopped(QWidget *page);
    void topChanged(QWidget *top);

private:
    struct PendingPush
    {
        const QWidget *page; // only compared, never used: the page may be gone
        std::shared_ptr<PageWait> wait;
        QMetaObject::Connection pageGone;
    };

    void finishWaitsFor(const QWidget *page);
    void finishWaitsFor(const QList<QWidget *> &pages);

    QStackedLayout *m_layout;
    std::vector<PendingPush> m_pending;
};

} // namespace corvalind
