#include "app/pages/customer_mode_lock.h"

#include "components/exit_pin_question.h"
#include "widgets/page_stack.h"

#include <QPointer>

namespace corvalind {

namespace {

const QString kName = QStringLiteral("customerMode");

// What marks a page as a customer mode; a child of the page, so it goes with it.
class CustomerModeMark : public QObject
{
public:
    CustomerModeMark(PageStack *stack, QWidget *page, std::function<QString()> pin)
        : QObject(page)
        , exitPin(std::move(pin))
    {
        setObjectName(kName);
        // A popped page lives on until its deferred deletion; closing the window right after the mode was left
        // with the PIN must not ask for it again.
        connect(stack, &PageStack::pagePopped, this, [this, page](QWidget *popped) {
            if (popped == page)
                shown = false;
        });
    }

    const std::function<QString()> exitPin;
    bool shown = true;
};

CustomerModeMark *markOf(const QWidget *page)
{
    return page ? dynamic_cast<CustomerModeMark *>(page->findChild<QObject *>(kName, Qt::FindDirectChildrenOnly))
                : nullptr;
}

} // namespace

QCoro::Task<> runCustomerMode(PageStack *stack, QWidget *page, std::function<QString()> exitPin)
{
    new CustomerModeMark(stack, page, std::move(exitPin));
    QPointer<QWidget> window = stack->window();
    const Qt::WindowStates before = window->windowState();
    window->setWindowState(before | Qt::WindowFullScreen);
    co_await stack->push(page);
    if (window)
        window->setWindowState(before);
}

QWidget *shownCustomerMode(const PageStack *stack)
{
    for (QObject *found : stack->findChildren<QObject *>(kName)) {
        if (auto *mark = dynamic_cast<CustomerModeMark *>(found); mark && mark->shown)
            return qobject_cast<QWidget *>(found->parent());
    }
    return nullptr;
}

void askToLeaveCustomerMode(QWidget *mode, std::function<void()> afterLeaving)
{
    const CustomerModeMark *mark = markOf(mode);
    askExitPin(mode, mark ? mark->exitPin : std::function<QString()>(),
               [mode = QPointer<QWidget>(mode), afterLeaving = std::move(afterLeaving)] {
                   if (PageStack *stack = PageStack::of(mode))
                       stack->popPage(mode);
                   if (afterLeaving)
                       afterLeaving();
               });
}

} // namespace corvalind
