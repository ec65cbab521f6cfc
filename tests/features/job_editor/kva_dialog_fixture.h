#pragma once

#include "components/container_icon_button.h"
#include "components/custom_dialog.h"
#include "support/wait_until.h"
#include "widgets/notification_bar.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

namespace corvalind::testing {

// The dialog window on top, once it is there (a dialog opened from another one replaces it on top).
inline DialogWindow *topDialog(const DialogWindow *above = nullptr)
{
    DialogWindow *found = nullptr;
    waitUntil([&found, above] {
        found = qobject_cast<DialogWindow *>(QApplication::activeModalWidget());
        return found && found != above;
    });
    return found != above ? found : nullptr;
}

// The content of the dialog window on top, as its own type.
template <class Content>
Content *topContent(const DialogWindow *above = nullptr)
{
    DialogWindow *window = topDialog(above);
    return window ? window->findChild<Content *>() : nullptr;
}

// Whether the widget shows within its dialog's panel, where a user can click it.
inline bool insideDialog(const QWidget *widget)
{
    const QWidget *window = widget->window();
    const auto *panel = window->findChild<const QWidget *>(QStringLiteral("dialogPanel"));
    return widget->isVisible() && panel && panel->geometry().contains(widget->mapTo(window, widget->rect().center()));
}

// Presses the named button of `parent` as the user would; fails the test when there is none.
inline void press(QWidget *parent, const QString &name)
{
    auto *button = parent->findChild<QAbstractButton *>(name);
    ASSERT_NE(button, nullptr) << name.toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
}

// The notification bars shown now, as "title: message".
inline QStringList shownNotices()
{
    QStringList notices;
    for (QWidget *widget : QApplication::allWidgets()) {
        if (auto *bar = qobject_cast<NotificationBar *>(widget); bar && bar->isShowing())
            notices << bar->title() + QStringLiteral(": ") + bar->message();
    }
    return notices;
}

// A host window for the dialogs, shown offscreen.
class DialogHost : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_host.resize(1000, 800);
        m_host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_host));
    }
    void TearDown() override
    {
        // A dialog a failed test left open would block the next one.
        while (auto *open = qobject_cast<QDialog *>(QApplication::activeModalWidget())) {
            open->reject();
            QApplication::processEvents();
        }
    }

    QWidget m_host;
};

} // namespace corvalind::testing
