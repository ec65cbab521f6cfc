#pragma once

// What the screen tests read off the windows: the notices a page shows and the dialog it opens.

#include "components/container_icon_button.h"
#include "components/custom_dialog.h"
#include "support/wait_until.h"
#include "widgets/notification_bar.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHeaderView>
#include <QPointer>
#include <QStringList>
#include <QStyle>
#include <QTableView>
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

// Whether a table draws the cell's text whole: its column is as wide as the text, the item style's margins on
// both sides and the picture beside it, so nothing is elided.
inline bool cellShownWhole(const QTableView *view, const QModelIndex &index)
{
    QFont font = view->font();
    if (const QVariant cellFont = index.data(Qt::FontRole); cellFont.isValid())
        font = cellFont.value<QFont>();
    const int margins = 2 * (view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1);
    const int picture = index.data(Qt::DecorationRole).isValid() ? view->iconSize().width() + 4 : 0;
    const QString text = index.data(Qt::DisplayRole).toString();
    return QFontMetrics(font).horizontalAdvance(text) + margins + picture <= view->columnWidth(index.column());
}

// Whether the table's heading of the column is read whole (it is bold, with 8 px padding on its left).
inline bool headingShownWhole(const QTableView *view, int column)
{
    QFont font = view->horizontalHeader()->font();
    font.setBold(true);
    const QString text = view->model()->headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    return QFontMetrics(font).horizontalAdvance(text) + 8 <= view->columnWidth(column);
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
