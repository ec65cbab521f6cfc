/*
 * Leaves a page through the caller's hook or by popping it off its stack, whether called directly,
 * from Escape or through a closer that lets one call pass. An unsaved check hangs on its page as a
 * named child object, so later queries find it by that name.
 */
#include "widgets/page_closer.h"

#include "widgets/page_stack.h"

#include <QPointer>
#include <QShortcut>

namespace corvalind {

namespace {

const QString kName = QStringLiteral("unsavedCheck");

// The check an editor page named; a child of the page, so it goes with it.
class UnsavedCheck : public QObject
{
public:
    UnsavedCheck(QWidget *page, std::function<bool()> changed)
        : QObject(page)
        , m_changed(std::move(changed))
    {
        setObjectName(kName);
    }
    bool changed() const { return m_changed && m_changed(); }

private:
    std::function<bool()> m_changed;
};

UnsavedCheck *checkOf(const QWidget *page)
{
    // The class has no Q_OBJECT, hence dynamic_cast; another direct child with this name would
    // yield null.
    return page ? dynamic_cast<UnsavedCheck *>(page->findChild<QObject *>(kName, Qt::FindDirectChildrenOnly)) : nullptr;
}

} // namespace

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

void setUnsavedCheck(QWidget *page, std::function<bool()> changed)
{
    // The old check goes first, because the lookup by name returns a single child.
    delete checkOf(page);
    new UnsavedCheck(page, std::move(changed));
}

bool hasUnsavedChanges(const QWidget *page)
{
    const UnsavedCheck *check = checkOf(page);
    return check && check->changed();
}

void PageCloser::close(QWidget *page, const std::function<void()> &hook)
{
    if (m_closing)
        return;
    // Set before leaving, so a second close() made from within the hook already returns above.
    m_closing = true;
    leavePage(page, hook);
}

} // namespace corvalind
