#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>

class QLabel;
class QVBoxLayout;
class QWidget;

namespace corvalind::job_dialogs {

// The top of every dialog around a job: the heading with a close icon at the right, then the explanation in
// grey. Returns the column the dialog adds its content to.
QVBoxLayout *dialogColumn(QWidget *content, const QString &heading, const QString &explanation,
                          std::function<void()> onClose);

// A grey explanatory text.
QLabel *greyText(const QString &text, QWidget *parent);

// Shows the content in the shared dialog frame over the context's window and completes once it closed;
// true when the content called accept on its window (see acceptDialog).
QCoro::Task<bool> runJobDialog(QWidget *context, QWidget *content, int preferredWidth);

// While the pointer is over a suggestion list the dialog holds still, so the wheel scrolls only the list.
void holdDialogScroll(QWidget *content, bool hold);

// Closes the dialog that shows the content: accepted (with an answer) or rejected (without one). Nothing
// when the content is not shown in a dialog (tests drive it alone).
void acceptDialog(QWidget *content);
void rejectDialog(QWidget *content);

} // namespace corvalind::job_dialogs
