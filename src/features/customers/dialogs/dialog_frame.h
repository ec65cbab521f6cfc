#pragma once

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QVBoxLayout;

namespace corvalind {

class DialogWindow;

// The content of the customer editor's dialogs: a heading with a close icon at the top right, a grey
// explanation, then the dialog's own parts in `body()`.
class CustomerDialogContent : public QWidget
{
    Q_OBJECT
public:
    CustomerDialogContent(const QString &heading, const QString &explanation, QWidget *parent = nullptr);
    QVBoxLayout *body() const { return m_body; }

Q_SIGNALS:
    void closeRequested();

private:
    QVBoxLayout *m_body;
};

// Shows the content in the shared dialog frame over `context`'s window; completes with the result code once
// the dialog has closed (the content's close icon rejects it).
DialogWindow *customerDialogWindow(QWidget *context, CustomerDialogContent *content, int preferredWidth = 640);

} // namespace corvalind
