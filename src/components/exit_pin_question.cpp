/*
 * Asks for a PIN in a dialog and runs a callback once the entry matches. askExitPin is the way in:
 * it makes sure that a context widget has one question at a time and connects the callback to the
 * dialog's acceptance. Inside the dialog, check decides about each try, and a mismatch keeps it
 * open.
 */
#include "components/exit_pin_question.h"

#include "components/theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

constexpr int kFieldHeight = 48;

} // namespace

ExitPinQuestion::ExitPinQuestion(std::function<QString()> exitPin, QWidget *parent)
    : QDialog(parent)
    , m_exitPin(std::move(exitPin))
    , m_pin(new QLineEdit(this))
    , m_wrong(new QLabel(u"Falscher Pin. Bitte versuchen Sie es erneut."_s, this))
{
    setObjectName(u"exitDialog"_s);
    setWindowTitle(u"Pin eingeben"_s);
    // The dialog deletes itself once closed, so askExitPin finds no old question later. Pointers
    // to the dialog or its fields must not be kept beyond that.
    setAttribute(Qt::WA_DeleteOnClose);
    auto *layout = new QVBoxLayout(this);
    auto *label = new QLabel(u"Pin"_s, this);
    label->setBuddy(m_pin);
    m_pin->setObjectName(u"exitPin"_s);
    m_pin->setEchoMode(QLineEdit::Password);
    m_pin->setMinimumHeight(kFieldHeight);
    m_pin->setAccessibleName(u"Pin"_s);
    m_wrong->setObjectName(u"wrongExitPin"_s);
    m_wrong->setStyleSheet(u"color: %1;"_s.arg(currentScheme().error.name()));
    m_wrong->setWordWrap(true);
    m_wrong->hide();
    auto *cancel = new QPushButton(u"Abbrechen"_s, this);
    cancel->setObjectName(u"cancelExit"_s);
    // Together with the default button below, this makes Enter in the field confirm the entry, not
    // cancel.
    cancel->setAutoDefault(false);
    auto *confirm = new QPushButton(u"Bestätigen"_s, this);
    confirm->setObjectName(u"confirmExit"_s);
    confirm->setDefault(true);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(confirm, &QPushButton::clicked, this, &ExitPinQuestion::check);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    layout->addWidget(label);
    layout->addWidget(m_pin);
    layout->addWidget(m_wrong);
    layout->addLayout(buttons);
}

void ExitPinQuestion::check()
{
    // Without a callback, or with one that returns nothing, no entry can match, not even an empty
    // one; the dialog can then only be cancelled.
    const QString pin = m_exitPin ? m_exitPin() : QString();
    if (!pin.isEmpty() && m_pin->text() == pin) {
        accept();
        return;
    }
    // The failed entry is removed and the focus returned, so the next try can be typed at once.
    m_pin->clear();
    m_wrong->show();
    m_pin->setFocus();
}

void askExitPin(QWidget *context, std::function<QString()> exitPin, std::function<void()> onRight)
{
    // Only direct children count: a question opened over a widget nested inside `context` does not
    // block this one.
    if (auto *open = context->findChild<ExitPinQuestion *>(QString(), Qt::FindDirectChildrenOnly)) {
        open->raise();
        open->activateWindow();
        return;
    }
    auto *question = new ExitPinQuestion(std::move(exitPin), context);
    // Connected before the dialog opens. Cancelling sends no accepted signal, so `onRight` is then
    // dropped without being called.
    QObject::connect(question, &QDialog::accepted, context, std::move(onRight));
    question->open();
}

} // namespace corvalind
