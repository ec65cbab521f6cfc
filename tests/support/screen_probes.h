#pragma once

// What the screen tests read off the windows: the notices a page shows and the dialog it opens.

#include "components/container_icon_button.h"
#include "components/custom_dialog.h"
#include "support/wait_until.h"
#include "widgets/notification_bar.h"

#include <QApplication>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QWidget>

#include <optional>

namespace corvalind::testing {

// "Title: message" of every notice shown in the widget's window.
inline QStringList noticeTexts(const QWidget *widget)
{
    QStringList texts;
    for (const NotificationBar *bar : widget->window()->findChildren<NotificationBar *>())
        texts << bar->title() + QStringLiteral(": ") + bar->message();
    return texts;
}

// The dialog window that is open now, once it is shown.
inline DialogWindow *openDialog()
{
    DialogWindow *found = nullptr;
    waitUntil([&] {
        for (QWidget *widget : QApplication::topLevelWidgets())
            if (auto *window = qobject_cast<DialogWindow *>(widget); window && window->isVisible())
                found = window;
        return found != nullptr;
    });
    return found;
}

// Whether a dialog window is shown now (without waiting for one).
inline bool dialogShown()
{
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *window = qobject_cast<DialogWindow *>(widget); window && window->isVisible())
            return true;
    return false;
}

// Answers the question dialog that is open now (such as "Änderungen verwerfen?") with its confirming or its
// cancelling button, as a click would; gives the question's heading, or nothing when none opened.
inline std::optional<QString> answerQuestion(bool confirm)
{
    DialogWindow *window = openDialog();
    auto *question = window ? window->findChild<components::QuestionDialog *>() : nullptr;
    if (!question)
        return std::nullopt;
    const QString heading = question->heading();
    ContainerIconButton *button = nullptr;
    for (ContainerIconButton *candidate : question->findChildren<ContainerIconButton *>())
        if ((candidate->objectName() == QStringLiteral("cancelButton")) != confirm)
            button = candidate;
    if (!button)
        return std::nullopt;
    // The window goes once whoever asked has taken the answer.
    const QPointer<DialogWindow> gone(window);
    QTest::mouseClick(button, Qt::LeftButton);
    waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return gone.isNull();
    });
    return heading;
}

} // namespace corvalind::testing
