#pragma once

// What the screen tests read off the windows: the notices a page shows and the dialog it opens.

#include "components/custom_dialog.h"
#include "support/wait_until.h"
#include "widgets/notification_bar.h"

#include <QApplication>
#include <QStringList>
#include <QWidget>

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

} // namespace corvalind::testing
