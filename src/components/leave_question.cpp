#include "components/leave_question.h"

#include "components/custom_dialog.h"
#include "widgets/page_closer.h"

#include <QApplication>
#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace corvalind {

namespace {

// Set on a page while its question is open.
constexpr char kAsking[] = "corvalindAskingToLeave";

QCoro::Task<> leaveAfterAnswer(QPointer<QWidget> page, std::function<void()> leave)
{
    page->setProperty(kAsking, true);
    const QPointer<QWidget> focused = QApplication::focusWidget();
    const bool discard = co_await askDiscardChanges(page);
    if (!page)
        co_return;
    page->setProperty(kAsking, false);
    if (discard) {
        leave();
        co_return;
    }
    // Editing goes on where it stopped: the window and the field that had the keyboard get it back.
    page->window()->activateWindow();
    if (focused && page->isAncestorOf(focused))
        focused->setFocus(Qt::OtherFocusReason);
}

} // namespace

QCoro::Task<bool> askDiscardChanges(QWidget *context)
{
    // A named local: a braced temporary inside the awaited call is destroyed twice by our compiler.
    components::QuestionTexts texts{.heading = leave_question::kHeading,
                                    .message = leave_question::kMessage,
                                    .confirm = leave_question::kDiscard,
                                    .cancel = leave_question::kKeepEditing,
                                    .confirmName = QStringLiteral("discardButton")};
    co_return co_await showQuestionDialog(context, std::move(texts));
}

void leaveAsking(QWidget *page, std::function<void()> leave)
{
    if (!page || page->property(kAsking).toBool())
        return;
    if (!hasUnsavedChanges(page)) {
        leave();
        return;
    }
    leaveAfterAnswer(page, std::move(leave));
}

std::function<void()> askingLeave(QWidget *page, std::function<void()> leave)
{
    return [page = QPointer<QWidget>(page), leave = std::move(leave)] { leaveAsking(page, leave); };
}

} // namespace corvalind
