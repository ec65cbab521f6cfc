#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QLabel;
class QLineEdit;

namespace corvalind {

// The question for the shop's exit PIN before a customer mode is left. Only the right PIN (never an empty one)
// accepts it; a wrong one is said so and the question stays for another try, as a customer trying PINs must not
// find the mode closed by a slip; "Abbrechen" keeps the mode.
class ExitPinQuestion : public QDialog
{
    Q_OBJECT
public:
    // `exitPin` is read at each try: the shop may change its PIN while the mode is shown.
    explicit ExitPinQuestion(std::function<QString()> exitPin, QWidget *parent = nullptr);

    QLineEdit *pinField() const { return m_pin; }
    // The line that says the last PIN was wrong; hidden until one was.
    QLabel *wrongPinNotice() const { return m_wrong; }

private:
    void check();

    std::function<QString()> m_exitPin;
    QLineEdit *m_pin;
    QLabel *m_wrong;
};

// Opens the question over `context` without blocking and calls `onRight` once the right PIN was given. While one is
// open there already, that one is only raised: one question at a time, whoever asked first decides what follows.
void askExitPin(QWidget *context, std::function<QString()> exitPin, std::function<void()> onRight);

} // namespace corvalind
