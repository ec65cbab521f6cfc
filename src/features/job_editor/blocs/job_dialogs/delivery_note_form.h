#pragma once

#include "features/job_editor/blocs/job_dialogs/job_dialog_results.h"
#include "repositories/job_repository/models/delivery_note.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace corvalind::job_dialogs {

// What the outside workshop is asked to do, in the order offered.
QStringList deliveryTasks();
// The task every note starts with.
QString defaultDeliveryTask();

// The digits of a new outside repairer's PIN.
inline constexpr int kDeliveryPinDigits = 6;
// A fresh PIN from the system's secure random source.
qint64 newDeliveryPin();

// The fields of the delivery note as the user filled them in.
struct DeliveryNoteForm
{
    std::optional<DeliveryTarget> chosenTarget{}; // from the address book; the four fields below count only without
    QString firm{};
    QString partner{};
    QString street{};
    QString plzCity{};
    QString task{}; // empty: none chosen
    QString freeText{};

    // The form of a job's present note: its workshop chosen, its free text; the task starts anew.
    static DeliveryNoteForm of(const std::optional<DeliveryNote> &held);
};

enum class DeliveryNoteField { firm, street, plzCity, task };

struct DeliveryNoteProblem
{
    DeliveryNoteField field;
    QString message;
    bool operator==(const DeliveryNoteProblem &) const = default;
};

// Every field that stops the note, with its German message, in the order of the form.
QList<DeliveryNoteProblem> deliveryNoteProblems(const DeliveryNoteForm &form);

// The note and PIN to hand to the job: the chosen workshop, or a new one that the job save adds to the address
// book (its id empty until then); the job's PIN when it has one, else a new one from `newPin`. None while the
// form has a problem.
std::optional<DeliveryNoteChange> createDeliveryNote(const DeliveryNoteForm &form, std::optional<qint64> jobPin,
                                                     const std::function<qint64()> &newPin = newDeliveryPin);

} // namespace corvalind::job_dialogs
