/*
 * Asks the two yes-or-no style questions of the invoice editor and translates the window's result
 * code into an answer. questionWindow() builds a card with two buttons, each closing the window
 * with its own code, while closing the card rejects it with 0. The two coroutines await that code:
 * showDraftDialog() keeps the dismissal apart as an empty result, and showStornoDialog() counts it
 * as a no.
 */
#include "features/invoices/dialogs/questions/invoice_question_dialogs.h"

#include "components/container_icon_button.h"
#include "components/custom_dialog.h"
#include "components/theme.h"
#include "core/utils/number_format.h"
#include "features/invoices/dialogs/invoice_dialog_card.h"
#include "repositories/invoice_repository/models/invoice.h"

#include <QHBoxLayout>
#include <QScrollArea>
#include <QVBoxLayout>

namespace corvalind {
namespace {

using namespace Qt::StringLiterals;

constexpr int kQuestionWidth = 600;
// The answers a question dialog closes with; QDialog::Rejected (0) is the dismissal.
constexpr int kFirstAnswer = 1;
// The first code equals QDialog::Accepted, so a plain accept() on the window would count as the
// first answer. The second must differ from both 0 and 1.
constexpr int kSecondAnswer = 2;

struct Answer
{
    QString label;
    // Colours left empty are handed to the button as empty.
    std::optional<QColor> color{};
    std::optional<QColor> textColor{};
};

// The two answers side by side, 20 apart, scrolling sideways when the dialog is narrow.
DialogWindow *questionWindow(QWidget *parent, const QString &heading, const QString &explanation,
                             std::optional<QColor> explanationColor, const Answer &first, const Answer &second)
{
    auto *card = new InvoiceDialogCard(heading, explanation, explanationColor);
    card->body()->addSpacing(40);
    auto *row = new QWidget;
    // The layout is set on the row before the scroll area takes the row over, as QScrollArea
    // requires for its content to show.
    auto *buttons = new QHBoxLayout(row);
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->setSpacing(20);
    auto *scroll = new QScrollArea(card);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    scroll->setWidget(row);
    card->body()->addWidget(scroll);

    // The window has to exist before the buttons, because each button's handler captures it to
    // close it.
    auto *window = new DialogWindow(parent, new CustomDialog(card), kQuestionWidth);
    const auto addAnswer = [&](const Answer &answer, int code, const QString &name) {
        auto *button = new ContainerIconButton(
            {.label = answer.label, .color = answer.color, .textColor = answer.textColor, .expand = false}, row);
        button->setObjectName(name);
        QObject::connect(button, &ContainerIconButton::activated, window, [window, code] { window->done(code); });
        buttons->addWidget(button);
    };
    addAnswer(first, kFirstAnswer, u"firstAnswer"_s);
    addAnswer(second, kSecondAnswer, u"secondAnswer"_s);
    buttons->addStretch(1);
    // This is measured after the buttons are in the row. A scroll area may otherwise shrink below
    // its content, and with the vertical bar switched off the buttons would be cut off.
    scroll->setMinimumHeight(row->sizeHint().height());
    QObject::connect(card, &InvoiceDialogCard::closeRequested, window, &QDialog::reject);
    return window;
}

// The warning, after the money already received when there is any: a cancellation takes back the claim, not the
// payments.
QString stornoExplanation(const StornoQuestion &question)
{
    const QString irreversible = u"Diese Aktion kann nicht mehr rückgängig gemacht werden!"_s;
    // The sum is compared in cents rather than as a raw double. Zero or less leaves just the
    // warning that the step is final.
    if (toCents(question.paid) <= 0)
        return irreversible;
    QString received = u"Zu dieser Rechnung sind bereits Zahlungen über "_s + formatEuro(question.paid) +
        u" eingegangen"_s;
    // Means of "Bar" and "Karte" add " (Bar, Karte)"; an empty list adds no brackets.
    if (!question.means.isEmpty())
        received += u" ("_s + question.means.join(u", "_s) + u')';
    return received + u".\nKlären Sie, ob das Geld zurückgezahlt oder einbehalten wird.\n"_s + irreversible;
}

} // namespace

QCoro::Task<std::optional<bool>> showDraftDialog(QWidget *parent)
{
    DialogWindow *window = questionWindow(
        parent, u"Rechnung als Entwurf anlegen?"_s,
        u"Die Rechnung wird in lexoffice als Entwurf angelegt.\nAls Entwurf kann die Rechnung in lexoffice noch "
        u"bearbeitet werden."_s,
        std::nullopt, {.label = u"Entwurf"_s}, {.label = u"Final"_s});
    // Code 1 becomes true, 2 becomes false and 0 an empty result, so callers must test for a value
    // before they read the answer.
    const int answer = co_await runDialog(window);
    if (answer == kFirstAnswer)
        co_return true;
    if (answer == kSecondAnswer)
        co_return false;
    co_return std::nullopt;
}

QCoro::Task<bool> showStornoDialog(QWidget *parent, StornoQuestion question)
{
    const QColor red = QColor::fromRgba(kMaterialRed);
    DialogWindow *window = questionWindow(parent, u"Rechnung wirklich stornieren?"_s, stornoExplanation(question), red,
                                          {.label = u"Stornieren"_s, .color = red, .textColor = QColor(Qt::white)},
                                          {.label = u"Abbrechen"_s});
    // The code is compared instead of being tested for non-zero: "Abbrechen" closes with 2, which
    // would otherwise count as a yes.
    co_return co_await runDialog(window) == kFirstAnswer;
}

} // namespace corvalind
