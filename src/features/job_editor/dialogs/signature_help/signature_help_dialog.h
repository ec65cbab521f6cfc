#pragma once

#include <QWidget>

#include <qcoro/qcorotask.h>

namespace corvalind {

// How the customer signs: a second device with Corvalind serves as the signature pad.
class SignatureHelpDialog : public QWidget
{
    Q_OBJECT
public:
    explicit SignatureHelpDialog(QWidget *parent = nullptr);

    QString heading() const;
    QStringList lines() const;
};

// Shows the explanation; completes when the user closes it (a tap beside it or Escape).
QCoro::Task<> showSignatureHelpDialog(QWidget *context);

} // namespace corvalind
