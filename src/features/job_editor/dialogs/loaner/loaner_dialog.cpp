/*
 * Asks which loaner a job gets, and, in a second dialog, whether a loaner was returned. Both
 * widgets end the same way: a button or the close control calls finish, which stores the answer,
 * emits closed and then ends the dialog. The show functions copy the answer on closed into shared
 * storage and return it after the wait. In the first dialog, changes after construction go through
 * choose, which keeps the field's selection and the mark in step with the chosen loaner.
 */
#include "features/job_editor/dialogs/loaner/loaner_dialog.h"

#include "components/container_icon_button.h"
#include "components/custom_text_field.h"
#include "components/theme.h"
#include "features/job_editor/dialogs/job_dialog_frame.h"
#include "widgets/icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalind {
namespace {

constexpr int kDialogWidth = 800;
constexpr int kQuestionWidth = 600;

// Turns one page of matches into suggestions. The total comes from the page and not from the
// number of items, so the two can differ. Both parameters are taken by value because they must
// last while the query is awaited.
QCoro::Task<SuggestionResult> freeLoaners(std::shared_ptr<LoanerRepository> loaners, QString text)
{
    const LoanerRepository::Page page = co_await loaners->queryLoaners(text, 0, true);
    SuggestionResult result{.total = int(page.first)};
    for (const Loaner &loaner : page.second)
        result.items << QVariant::fromValue(loaner);
    co_return result;
}

} // namespace

// m_chosen is read from m_inputs and not from the moved parameter, so m_inputs has to be declared
// before it in the class.
LoanerDialog::LoanerDialog(LoanerDialogInputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_chosen(m_inputs.loaner)
{
    QVBoxLayout *column = job_dialogs::dialogColumn(
        this, u"Leihgerät"_s,
        u"Ordnen Sie dem Auftrag ein Leihgerät zu und verfolgen Sie so,\nan welchen Kunden Sie Ihre Leihgeräte "
        u"wann ausgegeben haben"_s,
        [this] { finish(std::nullopt); });

    m_chosenMark = new QLabel(this);
    m_chosenMark->setObjectName(u"chosenMark"_s);
    m_chosenMark->setPixmap(makeIcon(IconKind::CheckBox, currentScheme().primary).pixmap(20, 20));
    m_chosenMark->setToolTip(u"Es ist ein\nLeihgerät ausgewählt"_s);

    // The suggestion callback holds the repository itself instead of going through the dialog, so
    // a lookup still running keeps it alive.
    const std::shared_ptr<LoanerRepository> loaners = m_inputs.loaners;
    // Typing drops the chosen loaner, as edited text no longer stands for it; taking a suggestion
    // sets it again.
    m_field = new CustomTextField(
        {.label = u"Leihgerät"_s,
         .onChanged = [this] { choose(std::nullopt); },
         .onFocusLost =
             [this](std::optional<SuggestionResult> shown, int highlighted) {
                 // With no suggestions shown there is nothing to settle, and the current choice
                 // stays.
                 if (!shown)
                     return;
                 // With three items, a highlight of 0 to 2 takes that loaner. A highlight of -1 or
                 // 3 clears both choice and text, so the field does not keep text that names no
                 // loaner.
                 if (highlighted >= 0 && highlighted < shown->items.size()) {
                     choose(shown->items.at(highlighted).value<Loaner>());
                     m_field->setText(m_chosen->toString());
                 } else {
                     choose(std::nullopt);
                     m_field->setText(QString());
                 }
             },
         .suffix = m_chosenMark,
         .showNone = true,
         .suggestions = [loaners](QString text) { return freeLoaners(loaners, std::move(text)); },
         .selected = m_chosen ? std::optional(QVariant::fromValue(*m_chosen)) : std::nullopt,
         .onSelected =
             [this](std::optional<QVariant> item) {
                 // An empty item clears the choice and keeps the focus here; only a real loaner
                 // moves it on.
                 choose(item ? std::optional(item->value<Loaner>()) : std::nullopt);
                 if (m_chosen)
                     focusNextChild();
             },
         .onSuggestionHover = [this](bool over) { job_dialogs::holdDialogScroll(this, over); },
         .itemText = [](const QVariant &item) { return item.value<Loaner>().toString(); }},
        this);
    m_field->setObjectName(u"loanerField"_s);
    if (m_chosen)
        m_field->setText(m_chosen->toString());
    column->addWidget(m_field);
    column->addSpacing(20);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(20);
    m_save = new ContainerIconButton({.label = u"Speichern"_s,
                                      .tooltip = u"Das Leihgerät wird dem\nAuftrag zugeodnet\n(Der Auftrag muss "
                                                 u"gespeichert werden)"_s,
                                      .expand = false},
                                     this);
    m_save->setObjectName(u"saveButton"_s);
    // Reads m_chosen at the click, not when the button is built. Saving with nothing chosen gives
    // the same answer as the return button: a choice without a loaner.
    connect(m_save, &ContainerIconButton::activated, this,
            [this] { finish(job_dialogs::LoanerChoice{.loaner = m_chosen}); });
    buttons->addWidget(m_save);
    if (m_inputs.jobHoldsLoaner) {
        m_return = new ContainerIconButton(
            {.label = u"Zurückgeben"_s,
             .tooltip = u"Das Leihgerät wird (nach dem Speichern)\nwieder frei gegeben"_s,
             .color = QColor::fromRgba(kMaterialRed),
             .textColor = QColor(Qt::white),
             .expand = false},
            this);
        m_return->setObjectName(u"returnButton"_s);
        connect(m_return, &ContainerIconButton::activated, this,
                [this] { finish(job_dialogs::LoanerChoice{.loaner = std::nullopt}); });
        buttons->addWidget(m_return);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addStretch(1);
    // Runs last because choose uses both the field and the mark, and it sets the mark's first
    // visibility.
    choose(m_chosen);
}

// Leaves the field's text alone; callers that need other text set it themselves.
void LoanerDialog::choose(std::optional<Loaner> loaner)
{
    m_chosen = std::move(loaner);
    m_field->setSelected(m_chosen ? std::optional(QVariant::fromValue(*m_chosen)) : std::nullopt);
    m_chosenMark->setVisible(m_chosen.has_value());
}

// The answer must be stored before closed is emitted, since the slot in showLoanerDialog reads it
// at that moment. No answer at all rejects the dialog, while an answer whose loaner is empty is a
// decision and accepts it.
void LoanerDialog::finish(std::optional<job_dialogs::LoanerChoice> answer)
{
    m_answer = std::move(answer);
    Q_EMIT closed();
    if (m_answer)
        job_dialogs::acceptDialog(this);
    else
        job_dialogs::rejectDialog(this);
}

// The close control answers unasked, which stays distinct from the button for a loaner that was
// not returned.
LoanerReturnedDialog::LoanerReturnedDialog(const Loaner &loaner, QWidget *parent)
    : QWidget(parent)
{
    QVBoxLayout *column = job_dialogs::dialogColumn(this, u"Leihgerät zurückgegeben?"_s,
                                                    job_dialogs::loanerReturnedQuestion(loaner),
                                                    [this] { finish(job_dialogs::LoanerAnswer::unasked); });
    column->addSpacing(30);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(20);
    m_returned = new ContainerIconButton({.label = u"Zurückgegeben"_s, .expand = false}, this);
    m_returned->setObjectName(u"returnedButton"_s);
    connect(m_returned, &ContainerIconButton::activated, this, [this] { finish(job_dialogs::LoanerAnswer::returned); });
    m_notReturned = new ContainerIconButton({.label = u"Nicht zurückgegeben"_s,
                                             .color = QColor::fromRgba(kMaterialRed),
                                             .textColor = QColor(Qt::white),
                                             .expand = false},
                                            this);
    m_notReturned->setObjectName(u"notReturnedButton"_s);
    connect(m_notReturned, &ContainerIconButton::activated, this,
            [this] { finish(job_dialogs::LoanerAnswer::keptOut); });
    buttons->addWidget(m_returned);
    buttons->addWidget(m_notReturned);
    buttons->addStretch(1);
    column->addLayout(buttons);
}

// Reads the text back from the label named "explanation", which dialogColumn has to provide;
// changing that name there breaks this lookup.
QString LoanerReturnedDialog::question() const { return findChild<QLabel *>(u"explanation"_s)->text(); }

// Accepts for each answer, the close control included, so callers must tell the cases apart by the
// value and not by how the dialog ended.
void LoanerReturnedDialog::finish(job_dialogs::LoanerAnswer answer)
{
    m_answer = answer;
    Q_EMIT closed();
    job_dialogs::acceptDialog(this);
}

QCoro::Task<std::optional<job_dialogs::LoanerChoice>> showLoanerDialog(QWidget *context, LoanerDialogInputs inputs)
{
    auto *dialog = new LoanerDialog(std::move(inputs));
    auto answer = std::make_shared<std::optional<job_dialogs::LoanerChoice>>();
    QObject::connect(dialog, &LoanerDialog::closed, dialog, [dialog, answer] { *answer = dialog->answer(); });
    co_await job_dialogs::runJobDialog(context, dialog, kDialogWidth);
    co_return *answer;
}

QCoro::Task<job_dialogs::LoanerAnswer> showLoanerNotReturnedDialog(QWidget *context, Loaner loaner)
{
    auto *dialog = new LoanerReturnedDialog(loaner);
    // Starts as unasked, so an ending that never emits closed counts as no answer.
    auto answer = std::make_shared<job_dialogs::LoanerAnswer>(job_dialogs::LoanerAnswer::unasked);
    QObject::connect(dialog, &LoanerReturnedDialog::closed, dialog, [dialog, answer] { *answer = dialog->answer(); });
    co_await job_dialogs::runJobDialog(context, dialog, kQuestionWidth);
    co_return *answer;
}

} // namespace corvalind
