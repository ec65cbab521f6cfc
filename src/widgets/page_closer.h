#pragma once

#include <functional>

class QWidget;

namespace corvalind {

// Leaves `page`: through `hook` where the caller gave one (it knows how the page was opened), else by popping the
// page off the page stack it lives in.
void leavePage(QWidget *page, const std::function<void()> &hook);

// Escape anywhere in `page`'s window calls `leave` while the page lives.
void leaveOnEscape(QWidget *page, std::function<void()> leave);

// Names how an editor page knows that it holds changes leaving would lose. The page plumbing (the back arrow,
// Escape, closing the window) asks before leaving while `changed` answers true. Set once per page.
void setUnsavedCheck(QWidget *page, std::function<bool()> changed);
// Whether `page` named a check that answers true now.
bool hasUnsavedChanges(const QWidget *page);

// Leaves an editor page at most once. A save that closes the page and a back press can arrive in the same turn;
// the second must not pop whatever page lies below.
class PageCloser
{
public:
    void close(QWidget *page, const std::function<void()> &hook);
    bool closing() const { return m_closing; }

private:
    bool m_closing = false;
};

} // namespace corvalind
