#pragma once

#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <optional>

namespace corvalind {

class CustomTextField;

// The question for the shop's exit PIN before a customer mode opens for the first time: the PIN twice, so a
// typing slip does not lock the counter in the mode.
class ExitPinDialog : public QWidget
{
    Q_OBJECT
public:
    explicit ExitPinDialog(QWidget *parent = nullptr);

    CustomTextField *pinField() const { return m_pin; }
    CustomTextField *repeatField() const { return m_repeat; }
    // The PIN when both fields pass their checks; else the fields show their messages.
    std::optional<QString> chosenPin();

Q_SIGNALS:
    void saveRequested();
    void closeRequested();

private:
    CustomTextField *m_pin;
    CustomTextField *m_repeat;
};

// Asks for a new exit PIN over the window of `context`; none when the question was closed.
QCoro::Task<std::optional<QString>> showExitPinDialog(QWidget *context);

} // namespace corvalind
