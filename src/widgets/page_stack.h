#pragma once

#include <QPointer>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QStackedLayout;

namespace corvalind {

// Navigation by pages: a stack of full-size pages of which only the top one is shown. The bottom page is
// the root (the gate); screens push editors and full-window notices on top and pop them again. A pushed
// page is owned by the stack and deleted when it is popped.
class PageStack : public QWidget
{
    Q_OBJECT
public:
    explicit PageStack(QWidget *parent = nullptr);

    // The stack `widget` lives in (itself or an ancestor), or nullptr.
    static PageStack *of(const QWidget *widget);

    // Replaces every page by `root`.
    void setRoot(QWidget *root);
    QWidget *root() const;
    QWidget *top() const;
    int depth() const;

    // Pushes a page; completes when it has been popped (or the stack is gone).
    QCoro::Task<> push(QWidget *page);
    // Pushes without waiting.
    void pushPage(QWidget *page);
    // Removes the top page unless it is the root.
    void pop();
    // Removes `page` and everything above it (never the root).
    void popPage(QWidget *page);

Q_SIGNALS:
    void pagePopped(QWidget *page);
    void topChanged(QWidget *top);

private:
    QStackedLayout *m_layout;
};

} // namespace corvalind
