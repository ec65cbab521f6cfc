/*
 * Builds the dialog that fills a delivery note form, prints the note and answers with the change
 * for the job. The fields write into m_form: workshop and task through chooseWorkshop and
 * chooseTask, the new address through text signals, the free text only when create runs. create
 * validates, builds the change, prints and then calls finish, while deleting and closing go
 * straight to finish. finish stores the answer before it emits closed, because
 * showThirdPartyDialog copies the answer out in that signal.
 */
#include "features/job_editor/dialogs/delivery_note/third_party_dialog.h"

#include "components/container_icon_button.h"
#include "components/custom_text_field.h"
#include "components/document_opener.h"
#include "components/notifications.h"
#include "components/styles.h"
#include "components/theme.h"
#include "features/job_editor/dialogs/job_dialog_frame.h"
#include "features/shell/blocs/caught_failure.h"
#include "pdf_api/pdf_api.h"
#include "widgets/icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalind {
namespace {

using job_dialogs::DeliveryNoteField;

constexpr int kDialogWidth = 800;
constexpr int kFreeTextLength = 300;
constexpr int kFreeTextHeight = 90;
// Caps the rows handed to the field, not the total reported with them.
constexpr int kWorkshopSuggestions = 25;

// The parameters are taken by value because the coroutine suspends: its frame then owns the text
// and a share of the repository until the query is done.
QCoro::Task<SuggestionResult> workshops(std::shared_ptr<JobRepository> jobs, QString text)
{
    const RecordPage<DeliveryTarget> page = co_await jobs->queryDeliveryTargets(text);
    // The total is the count the query reports. If it reports 40 and delivers 40 records, the
    // field gets 25 items and a total of 40; with fewer than 25 records, mid returns what there
    // is.
    SuggestionResult result{.total = int(page.first)};
    for (const DeliveryTarget &target : page.second.mid(0, kWorkshopSuggestions))
        result.items << QVariant::fromValue(target);
    co_return result;
}

// Offers the same tasks whatever was typed. It never waits; it is a coroutine only to have the
// form the suggestions callback asks for.
QCoro::Task<SuggestionResult> tasks(QString)
{
    SuggestionResult result;
    for (const QString &task : job_dialogs::deliveryTasks())
        result.items << task;
    result.total = int(result.items.size());
    co_return result;
}

QString targetText(const QVariant &item) { return item.value<DeliveryTarget>().toString(); }

// Where a notice outlives the dialog: the window the dialog covers.
QWidget *noticeHost(QWidget *content)
{
    // A notice placed on the dialog's own window would go away with it, so the parent of that
    // window is preferred. Without such a parent the content itself has to do.
    QWidget *window = content->window();
    return window && window->parentWidget() ? window->parentWidget() : content;
}

} // namespace

// m_form is built from m_inputs, since the parameter has already been moved from. This relies on
// m_inputs being declared before m_form in the class.
ThirdPartyDialog::ThirdPartyDialog(ThirdPartyDialogInputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
    , m_form(job_dialogs::DeliveryNoteForm::of(m_inputs.deliveryNote))
{
    QVBoxLayout *column = job_dialogs::dialogColumn(
        this, u"Lieferschein erstellen"_s,
        u"Erstellen Sie einen Lieferschein um das Gerät an eine andere Werkstatt zur Reparatur weiterzugeben.\n"
        u"Die Mitarbeiter dieser Werkstatt, können dann online den aktuellen Status der Reparatur vermerken"_s,
        [this] { finish(std::nullopt); });
    buildWorkshop(column);
    buildNewWorkshop(column);
    buildTask(column);
    buildButtons(column);
    column->addStretch(1);
    // Has to wait until the fields are built, because it shows or hides both the mark and the
    // address block. The target is passed by value, so handing in the form's own member and
    // assigning it back is harmless.
    chooseWorkshop(m_form.chosenTarget);
    // Each call puts the second field right behind the first, so the pairs have to run from front
    // to back, each starting where the previous one ended.
    setTabOrder(m_workshop->input(), m_firm->input());
    setTabOrder(m_firm->input(), m_partner->input());
    setTabOrder(m_partner->input(), m_street->input());
    setTabOrder(m_street->input(), m_plzCity->input());
    setTabOrder(m_plzCity->input(), m_task->input());
    setTabOrder(m_task->input(), m_freeText->input());
}

void ThirdPartyDialog::buildWorkshop(QVBoxLayout *column)
{
    auto *mark = new QLabel(this);
    mark->setObjectName(u"chosenMark"_s);
    mark->setPixmap(makeIcon(IconKind::Dataset, currentScheme().primary).pixmap(20, 20));
    mark->setToolTip(u"Es ist eine\nWerkstatt ausgewählt"_s);
    m_chosenMark = mark;
    // A copy for the suggestions callback, so that a waiting query needs nothing from the dialog.
    const std::shared_ptr<JobRepository> jobs = m_inputs.jobs;
    // Any change of the text drops the chosen workshop, so a choice comes only from a suggestion:
    // picked in the list, or highlighted when the field is left.
    m_workshop = new CustomTextField(
        {.label = u"Werkstatt"_s,
         .labelGenus = Genus::feminine,
         .onChanged = [this] { chooseWorkshop(std::nullopt); },
         .onFocusLost =
             [this](std::optional<SuggestionResult> shown, int highlighted) {
                 // An index outside the items leaves the choice as it is: with 3 items, -1 and 3
                 // both do nothing.
                 if (shown && highlighted >= 0 && highlighted < shown->items.size()) {
                     // Comes before the text is set, because the next line dereferences the target
                     // that this call stores in the form.
                     chooseWorkshop(shown->items.at(highlighted).value<DeliveryTarget>());
                     m_workshop->setText(m_form.chosenTarget->toString());
                 }
             },
         .description = u"Wählen Sie bei Bedarf eine Werkstatt, die Sie schonmal beauftragt haben"_s,
         .suffix = mark,
         .showNone = true,
         .suggestions = [jobs](QString text) { return workshops(jobs, std::move(text)); },
         .onDelete = [this](QVariant item) { return deleteTarget(item.value<DeliveryTarget>()); },
         .onSelected =
             [this](std::optional<QVariant> item) {
                 // The row for no workshop arrives as an empty value and clears the choice, which
                 // brings the address fields back.
                 chooseWorkshop(item ? std::optional(item->value<DeliveryTarget>()) : std::nullopt);
                 // Choosing a workshop has just hidden the address block, so the focus goes on to
                 // the task. Without a workshop the focus is not moved here.
                 if (item)
                     m_firm->isVisible() ? m_firm->input()->setFocus() : m_task->input()->setFocus();
             },
         .onSuggestionHover = [this](bool over) { job_dialogs::holdDialogScroll(this, over); },
         .itemText = targetText},
        this);
    m_workshop->setObjectName(u"workshopField"_s);
    // Only the text is preset here. The selection follows at the end of the constructor, as
    // chooseWorkshop also needs the address block, which does not exist yet.
    if (m_form.chosenTarget)
        m_workshop->setText(m_form.chosenTarget->toString());
    column->addWidget(m_workshop);
}

void ThirdPartyDialog::buildNewWorkshop(QVBoxLayout *column)
{
    // The address fields share one container so that chooseWorkshop can show or hide them in a
    // single step.
    m_newWorkshop = new QWidget(this);
    m_newWorkshop->setObjectName(u"newWorkshop"_s);
    auto *fields = new QVBoxLayout(m_newWorkshop);
    fields->setContentsMargins(0, 0, 0, 0);
    // value points into m_form, a member of the dialog, and the dialog is also the context of the
    // connection, so the two belong to the same lifetime.
    const auto field = [this, fields](const QString &label, bool required, QString *value,
                                      std::optional<DeliveryNoteField> checked) {
        CustomTextFieldOptions options{.label = label, .required = required};
        // The check asks problemAt when the field is validated, so it judges the form as it is
        // then. A field passed without a DeliveryNoteField, as the partner is, gets no such check.
        if (checked)
            options.extraValidator = [this, checked] { return problemAt(*checked); };
        auto *input = new CustomTextField(std::move(options), m_newWorkshop);
        CustomTextField *self = input;
        // The form follows the text as typed.
        QObject::connect(input->lineEdit(), &QLineEdit::textChanged, this, [value, self] { *value = self->text(); });
        fields->addWidget(input);
        return input;
    };
    m_firm = field(u"Firma"_s, true, &m_form.firm, DeliveryNoteField::firm);
    m_firm->setObjectName(u"firmField"_s);
    m_partner = field(u"Ansprechpartner"_s, false, &m_form.partner, std::nullopt);
    m_partner->setObjectName(u"partnerField"_s);
    m_street = field(u"Straße / Hausnummer"_s, true, &m_form.street, DeliveryNoteField::street);
    m_street->setObjectName(u"streetField"_s);
    m_plzCity = field(u"PLZ / Ort"_s, true, &m_form.plzCity, DeliveryNoteField::plzCity);
    m_plzCity->setObjectName(u"plzCityField"_s);
    column->addWidget(m_newWorkshop);
}

void ThirdPartyDialog::buildTask(QVBoxLayout *column)
{
    column->addSpacing(40);
    auto *heading = new QLabel(u"Beauftragung:"_s, this);
    heading->setFont(scaledFont(font(), 1.2, true));
    column->addWidget(heading);
    column->addWidget(
        job_dialogs::greyText(u"Spezifizieren Sie den Auftrag, den Sie der Werkstatt geben möchten"_s, this));
    // A task counts only when it comes from the suggestions: a change of the text empties
    // m_form.task, and picking a row, or leaving the field on a highlighted one, fills it again.
    m_task = new CustomTextField(
        {.label = u"Aufgabe"_s,
         .labelGenus = Genus::feminine,
         .required = true,
         .onChanged = [this] { chooseTask(QString()); },
         .onFocusLost =
             [this](std::optional<SuggestionResult> shown, int highlighted) {
                 if (shown && highlighted >= 0 && highlighted < shown->items.size()) {
                     // Stores the task first, since the text is then taken from the form.
                     chooseTask(shown->items.at(highlighted).toString());
                     m_task->setText(m_form.task);
                 }
             },
         .description = u"Wählen Sie eine Aktion, die von der Werkstatt durchgeführt werden soll"_s,
         .suggestions = tasks,
         .onSelected =
             [this](std::optional<QVariant> item) {
                 chooseTask(item ? item->toString() : QString());
                 if (item)
                     m_freeText->input()->setFocus();
             },
         .onSuggestionHover = [this](bool over) { job_dialogs::holdDialogScroll(this, over); }},
        this);
    m_task->setObjectName(u"taskField"_s);
    m_task->setText(m_form.task);
    // Marks the preset task as selected in the field. The argument refers to the very member that
    // chooseTask assigns, which is fine as QString can be assigned to itself.
    chooseTask(m_form.task);
    column->addWidget(m_task);

    // Unlike the address fields, this one has no signal that writes to the form; create reads it.
    m_freeText = new CustomTextField({.label = u"Freitext"_s,
                                      .keyboardType = CustomKeyboardType::multiline,
                                      .minHeight = kFreeTextHeight,
                                      .maxLength = kFreeTextLength},
                                     this);
    m_freeText->setObjectName(u"freeTextField"_s);
    m_freeText->setText(m_form.freeText);
    column->addWidget(m_freeText);
}

void ThirdPartyDialog::buildButtons(QVBoxLayout *column)
{
    column->addSpacing(40);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(20);
    m_create = new ContainerIconButton({.label = u"Lieferschein erstellen"_s,
                                        .tooltip = u"Der Lieferschein\nwird als PDF generiert"_s,
                                        .expand = false},
                                       this);
    m_create->setObjectName(u"createButton"_s);
    connect(m_create, &ContainerIconButton::activated, this, &ThirdPartyDialog::create);
    buttons->addWidget(m_create);
    if (m_inputs.deliveryNote) {
        m_delete = new ContainerIconButton(
            {.label = u"Lieferschein löschen"_s,
             .tooltip = u"Der Lieferschein\nwird gelöscht und der\nexterne Zugang deaktiviert"_s,
             .color = QColor::fromRgba(kMaterialRed),
             .textColor = QColor(Qt::white),
             .expand = false},
            this);
        m_delete->setObjectName(u"deleteButton"_s);
        // A change whose two parts are empty is still an answer, so finish accepts the dialog.
        // Passing std::nullopt instead would count as closing it without a decision.
        connect(m_delete, &ContainerIconButton::activated, this,
                [this] { finish(job_dialogs::DeliveryNoteChange{.deliveryNote = std::nullopt, .pin = std::nullopt}); });
        buttons->addWidget(m_delete);
    }
    buttons->addStretch(1);
    column->addLayout(buttons);
}

// Keeps the form, the field's selection, the mark and the address block in step, so a workshop
// should be changed only through here. The mark and the address block are set to opposite
// visibility: with a workshop the mark shows, without one the address fields do.
void ThirdPartyDialog::chooseWorkshop(std::optional<DeliveryTarget> target)
{
    m_form.chosenTarget = std::move(target);
    m_workshop->setSelected(m_form.chosenTarget ? std::optional(QVariant::fromValue(*m_form.chosenTarget))
                                                : std::nullopt);
    m_chosenMark->setVisible(m_form.chosenTarget.has_value());
    m_newWorkshop->setVisible(!m_form.chosenTarget.has_value());
}

// An empty string stands for no task and clears the field's selection as well.
void ThirdPartyDialog::chooseTask(const QString &task)
{
    m_form.task = task;
    m_task->setSelected(task.isEmpty() ? std::nullopt : std::optional(QVariant(task)));
}

// Works out the problems of the whole form anew on each call and returns the first one for this
// field, or none when the field is fine.
std::optional<QString> ThirdPartyDialog::problemAt(DeliveryNoteField field)
{
    for (const job_dialogs::DeliveryNoteProblem &problem : job_dialogs::deliveryNoteProblems(m_form))
        if (problem.field == field)
            return problem.message;
    return std::nullopt;
}

QCoro::Task<> ThirdPartyDialog::deleteTarget(DeliveryTarget target)
{
    // The dialog may be destroyed while the deletion is under way. The QPointer then becomes null,
    // and the local share of the repository spares any access to members after the wait.
    QPointer<ThirdPartyDialog> self(this);
    const std::shared_ptr<JobRepository> jobs = m_inputs.jobs;
    std::optional<QString> failure;
    try {
        co_await jobs->deleteDeliveryTarget(target.id);
    } catch (...) {
        failure = caughtUserMessage(u"Fehler beim Löschen einer Firma "_s)
                      .value_or(u"Beim Löschen der Firma ist ein Fehler aufgetreten"_s);
    }
    // The failure ends here: the task completes normally, so whoever awaits it sees no exception.
    // If the dialog is gone, the message is dropped.
    if (self && failure)
        showErrorNotice(self, failure);
}

void ThirdPartyDialog::create()
{
    // Has to happen before the note is built, as createDeliveryNote gets the text only through the
    // form.
    m_form.freeText = m_freeText->text();
    QList<CustomTextField *> checked{m_task};
    // With a chosen workshop the address fields are hidden and must not block the note, so only
    // the task is checked. Otherwise the list follows the order on screen, which the search for
    // the first invalid field below depends on.
    if (!m_form.chosenTarget)
        checked = {m_firm, m_street, m_plzCity, m_task};
    if (!CustomTextField::validateAll(checked)) {
        // Each invalid field took the focus in turn; the user starts at the first.
        for (CustomTextField *field : checked)
            if (!field->errorText().isEmpty()) {
                field->input()->setFocus();
                break;
            }
        return;
    }
    const std::optional<job_dialogs::DeliveryNoteChange> change = job_dialogs::createDeliveryNote(m_form,
                                                                                                  m_inputs.job.pin);
    // Without a change nothing is printed and the dialog stays open with its input.
    if (!change)
        return;
    // The note belongs to the job whether or not its document could be made: the user can print it again.
    print(*change);
    finish(change);
}

// The change must hold both a note and a PIN, since both are dereferenced without a check. A
// deletion, which has neither, goes to finish directly and must not come here.
bool ThirdPartyDialog::print(const job_dialogs::DeliveryNoteChange &change)
{
    // The new note and PIN are put into a copy for the document. m_inputs.job stays as it was; the
    // change reaches the caller through the answer.
    Job job = m_inputs.job;
    job.deliveryNote = change.deliveryNote;
    job.pin = change.pin;
    const pdf::DeliveryNoteInput input{.deliveryNote = *change.deliveryNote,
                                       .job = job,
                                       .pin = QString::number(*change.pin),
                                       .freeText = change.deliveryNote->deliveryNoteFreetext.value_or(QString()),
                                       .store = m_inputs.store,
                                       .user = m_inputs.user,
                                       .webAppAddress = m_inputs.webAppAddress};
    // Covers making the document as well as opening it: an exception from either becomes a notice
    // and false, so create can go on to finish.
    try {
        const QString path = pdf::PDFApi::generateDeliveryNote(input);
        // The dialog closes now; the page beneath holds the notice when the note cannot be opened.
        openDocument(noticeHost(this), m_inputs.launcher, path);
        return true;
    } catch (...) {
        const QString message = caughtUserMessage(u"Fehler beim Erstellen der Lieferschein PDF im Auftrag "_s)
                                    .value_or(u"Der Lieferschein konnte nicht als PDF erstellt werden"_s);
        showErrorNotice(noticeHost(this), message);
        return false;
    }
}

void ThirdPartyDialog::finish(std::optional<job_dialogs::DeliveryNoteChange> answer)
{
    // The answer must be in place before closed is emitted, because the slot connected in
    // showThirdPartyDialog reads it at once.
    m_answer = std::move(answer);
    Q_EMIT closed();
    // Both creating and deleting accept the dialog; only closing without an answer rejects it.
    if (m_answer)
        job_dialogs::acceptDialog(this);
    else
        job_dialogs::rejectDialog(this);
}

QCoro::Task<std::optional<job_dialogs::DeliveryNoteChange>> showThirdPartyDialog(QWidget *context,
                                                                                 ThirdPartyDialogInputs inputs)
{
    auto *dialog = new ThirdPartyDialog(std::move(inputs));
    // Shared with the slot so that the result can be returned without touching the dialog after it
    // has run. If the dialog ends without emitting closed, this stays empty, the same as closing
    // it without an answer.
    auto answer = std::make_shared<std::optional<job_dialogs::DeliveryNoteChange>>();
    QObject::connect(dialog, &ThirdPartyDialog::closed, dialog, [dialog, answer] { *answer = dialog->answer(); });
    co_await job_dialogs::runJobDialog(context, dialog, kDialogWidth);
    co_return *answer;
}

} // namespace corvalind
