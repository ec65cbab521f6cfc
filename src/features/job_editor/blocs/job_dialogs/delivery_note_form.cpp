/*
 * Checks the filled-in form and turns it into the note and PIN for the job. createDeliveryNote
 * runs deliveryNoteProblems first, so a form with a problem yields nothing and draws no PIN. A
 * chosen workshop takes precedence over the typed address in both the check and the result.
 */
#include "features/job_editor/blocs/job_dialogs/delivery_note_form.h"

#include "core/utils/sku.h"

using namespace Qt::StringLiterals;

namespace corvalind::job_dialogs {

QStringList deliveryTasks() { return {u"Reparatur"_s, u"Diagnose / Kostenschätzung"_s, u"Begutachtung"_s}; }

QString defaultDeliveryTask() { return deliveryTasks().first(); }

qint64 newDeliveryPin() { return generateJobPin(kDeliveryPinDigits); }

DeliveryNoteForm DeliveryNoteForm::of(const std::optional<DeliveryNote> &held)
{
    DeliveryNoteForm form;
    form.task = defaultDeliveryTask();
    // A held note fills chosenTarget and not the typed address fields, which stay empty and are
    // not checked.
    if (held) {
        form.chosenTarget = held->target;
        form.freeText = held->deliveryNoteFreetext.value_or(QString());
    }
    return form;
}

QList<DeliveryNoteProblem> deliveryNoteProblems(const DeliveryNoteForm &form)
{
    QList<DeliveryNoteProblem> problems;
    if (!form.chosenTarget) {
        // Text of blanks alone counts as empty. Trimming serves this test only, so the note keeps
        // the text as typed. The partner is not checked and may stay empty.
        const auto needed = [&](DeliveryNoteField field, const QString &value, const QString &label) {
            if (value.trimmed().isEmpty())
                problems << DeliveryNoteProblem{field, label + u" kann nicht leer sein"_s};
        };
        needed(DeliveryNoteField::firm, form.firm, u"Firma"_s);
        needed(DeliveryNoteField::street, form.street, u"Straße / Hausnummer"_s);
        needed(DeliveryNoteField::plzCity, form.plzCity, u"PLZ / Ort"_s);
    }
    if (form.task.isEmpty())
        problems << DeliveryNoteProblem{DeliveryNoteField::task, u"Es muss eine Aufgabe ausgewählt werden"_s};
    return problems;
}

std::optional<DeliveryNoteChange> createDeliveryNote(const DeliveryNoteForm &form, std::optional<qint64> jobPin,
                                                     const std::function<qint64()> &newPin)
{
    if (!deliveryNoteProblems(form).isEmpty())
        return std::nullopt;
    DeliveryTarget target;
    if (form.chosenTarget) {
        target = *form.chosenTarget;
    } else {
        target.firm = form.firm;
        if (!form.partner.isEmpty())
            target.partner = form.partner;
        target.street = form.street;
        target.plzCity = form.plzCity;
    }
    DeliveryNote note{.target = target, .goal = form.task, .deliveryNoteFreetext = form.freeText};
    // newPin is called only for a job without a PIN, so editing a note keeps the PIN the job
    // already has.
    return DeliveryNoteChange{.deliveryNote = std::move(note), .pin = jobPin ? *jobPin : newPin()};
}

} // namespace corvalind::job_dialogs
