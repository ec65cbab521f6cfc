/*
 * Asks the user how to handle conflicting number ranges and hands the answer back as a coroutine
 * result. The content is built first, with one card per conflict, then wrapped in a window; the
 * two choice buttons come last because pressing one closes that window. The answer travels as the
 * dialog's integer result: a button passes its enum value to done(), the wait returns it, and the
 * end of the coroutine turns it back into the enum.
 */
#include "features/settings/dialogs/numbers/numbers_error_dialog.h"
#include "components/theme.h"

#include "components/container_icon_button.h"
#include "components/custom_dialog.h"
#include "widgets/icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

const QString kExplanation = u"Beim überprüfen der Nummernkreise ist aufgefallen, dass die Nummern in einem\noder "
                             u"mehreren Nummernkreisen kleiner werden als die größte in diesem Bereich gefundene "
                             u"Nummer.\nDurch das Fortfahren kann es sein, dass Nummern mehrfach vorkommen"_s;

// The range name serves both as object name and as the id in the style sheet selector, so the two
// must stay the same string. Selecting by id keeps the border off the labels inside, which a plain
// QWidget rule would also match.
QWidget *conflictCard(const NumberError &conflict)
{
    auto *card = new QWidget;
    card->setObjectName(conflict.rangeName);
    card->setStyleSheet(
        u"QWidget#%1 { border: 1px solid palette(mid); border-radius: 8px; }"_s.arg(conflict.rangeName));
    auto *lines = new QVBoxLayout(card);
    auto *name = new QLabel(u"Nummernkreis: "_s + conflict.rangeName);
    QFont bold = name->font();
    bold.setBold(true);
    name->setFont(bold);
    lines->addWidget(name);
    lines->addWidget(new QLabel(u"Nächste Nummer (erwartet): "_s + QString::number(conflict.expectedNumber)));
    lines->addWidget(new QLabel(u"Nächste Nummer: "_s + QString::number(conflict.requestedNumber)));
    return card;
}

// The enum value itself is the dialog's result code: adjust closes with 1, saveAnyway with 2.
// Reordering the enum changes these codes, and cancel has to stay 0, the code QDialog uses for a
// rejection.
ContainerIconButton *choiceButton(QDialog *dialog, const QString &label, const QString &tooltip, const QColor &color,
                                  NumbersConflictChoice choice)
{
    auto *button = new ContainerIconButton({.onPressed = [dialog, choice] { dialog->done(int(choice)); },
                                            .label = label,
                                            .tooltip = tooltip,
                                            .color = color,
                                            .textColor = QColor(Qt::white)});
    button->setObjectName(label);
    return button;
}

} // namespace

QCoro::Task<NumbersConflictChoice> showNumbersErrorDialog(QWidget *context, QList<NumberError> conflicts)
{
    auto *content = new QWidget;
    content->setObjectName(u"numbersErrorDialog"_s);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 16, 24, 24);
    auto *top = new QHBoxLayout;
    auto *heading = new QLabel(u"Problem mit Nummernkreisen"_s);
    QFont font = heading->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.4);
    heading->setFont(font);
    top->addWidget(heading, 1);
    auto *close = new QToolButton;
    close->setIcon(makeIcon(IconKind::Cancel));
    close->setAutoRaise(true);
    close->setToolTip(u"Schließen"_s);
    close->setAccessibleName(u"Schließen"_s);
    top->addWidget(close);
    column->addLayout(top);
    auto *explanation = new QLabel(kExplanation);
    explanation->setWordWrap(true);
    setMutedText(explanation);
    column->addWidget(explanation);
    for (const NumberError &conflict : conflicts)
        column->addWidget(conflictCard(conflict));

    // The window has to exist before the buttons, whose handlers capture it. Adding the row to the
    // column afterwards still works, as the content's layout stays open to new items.
    auto *window = new DialogWindow(context, new CustomDialog(content), 700);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(choiceButton(window, u"Anpassen & speichern"_s,
                                    u"Die Nummernkreise werden\nangepasst und gespeichert"_s, QColor(0x2E7D32),
                                    NumbersConflictChoice::adjust));
    buttons->addWidget(choiceButton(window, u"Trotzdem speichern"_s,
                                    u"Die Nummernkreise werden nicht\nangepasst und gespeichert"_s, QColor(0xC62828),
                                    NumbersConflictChoice::saveAnyway));
    column->addLayout(buttons);
    QObject::connect(close, &QToolButton::clicked, window, [window] { window->done(0); });
    const int result = co_await runDialog(window);
    // Just the two button codes are cast back. Any other result, such as the 0 from the close
    // button, falls through to cancel, so the cast never yields a value outside the enum.
    if (result == int(NumbersConflictChoice::adjust) || result == int(NumbersConflictChoice::saveAnyway))
        co_return static_cast<NumbersConflictChoice>(result);
    co_return NumbersConflictChoice::cancel;
}

} // namespace corvalind
