#pragma once

#include "core/utils/launcher.h"
#include "features/job_editor/blocs/job_dialogs/delivery_note_form.h"
#include "features/job_editor/blocs/job_dialogs/job_dialog_results.h"
#include "repositories/job_repository/job_repo.h"
#include "repositories/store_repository/models/store.h"
#include "repositories/user_repository/models/my_user.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QVBoxLayout;

namespace corvalind {

class ContainerIconButton;
class CustomTextField;

struct ThirdPartyDialogInputs
{
    std::optional<DeliveryNote> deliveryNote{}; // the note the editor holds, stored or pending
    Job job{}; // the editor's job; its PIN is kept
    std::shared_ptr<JobRepository> jobs{}; // the address book of workshops
    // What the printed note needs besides the note.
    Store store{};
    MyUser user{};
    QString webAppAddress{}; // where the outside repairer's pages are served
    std::shared_ptr<Launcher> launcher{}; // opens the printed note; the desktop's opener when none
};

// Hands the device to another workshop: the delivery note with its workshop from the address book or a new one,
// the task and a free text, and the PIN the workshop opens the job with. The note is printed at once; the job
// keeps note and PIN when it is saved, and a new workshop joins the address book then.
class ThirdPartyDialog : public QWidget
{
    Q_OBJECT
public:
    explicit ThirdPartyDialog(ThirdPartyDialogInputs inputs, QWidget *parent = nullptr);

    // The note and PIN after "Lieferschein erstellen" or "Lieferschein löschen"; none after the close icon.
    const std::optional<job_dialogs::DeliveryNoteChange> &answer() const { return m_answer; }
    const job_dialogs::DeliveryNoteForm &form() const { return m_form; }

    CustomTextField *workshopField() const { return m_workshop; }
    CustomTextField *firmField() const { return m_firm; }
    CustomTextField *partnerField() const { return m_partner; }
    CustomTextField *streetField() const { return m_street; }
    CustomTextField *plzCityField() const { return m_plzCity; }
    CustomTextField *taskField() const { return m_task; }
    CustomTextField *freeTextField() const { return m_freeText; }
    QWidget *newWorkshopFields() const { return m_newWorkshop; }
    QWidget *chosenMark() const { return m_chosenMark; }
    ContainerIconButton *createButton() const { return m_create; }
    ContainerIconButton *deleteButton() const { return m_delete; } // null while the editor holds no note

    void create();

Q_SIGNALS:
    void closed();

private:
    void buildWorkshop(QVBoxLayout *column);
    void buildNewWorkshop(QVBoxLayout *column);
    void buildTask(QVBoxLayout *column);
    void buildButtons(QVBoxLayout *column);
    void chooseWorkshop(std::optional<DeliveryTarget> target);
    void chooseTask(const QString &task);
    std::optional<QString> problemAt(job_dialogs::DeliveryNoteField field);
    QCoro::Task<> deleteTarget(DeliveryTarget target);
    bool print(const job_dialogs::DeliveryNoteChange &change);
    void finish(std::optional<job_dialogs::DeliveryNoteChange> answer);

    ThirdPartyDialogInputs m_inputs;
    job_dialogs::DeliveryNoteForm m_form;
    std::optional<job_dialogs::DeliveryNoteChange> m_answer;
    CustomTextField *m_workshop = nullptr;
    QWidget *m_chosenMark = nullptr;
    QWidget *m_newWorkshop = nullptr;
    CustomTextField *m_firm = nullptr;
    CustomTextField *m_partner = nullptr;
    CustomTextField *m_street = nullptr;
    CustomTextField *m_plzCity = nullptr;
    CustomTextField *m_task = nullptr;
    CustomTextField *m_freeText = nullptr;
    ContainerIconButton *m_create = nullptr;
    ContainerIconButton *m_delete = nullptr;
};

// The note and PIN the job is to hold (both none after a deletion), or none when closed without either.
QCoro::Task<std::optional<job_dialogs::DeliveryNoteChange>> showThirdPartyDialog(QWidget *context,
                                                                                 ThirdPartyDialogInputs inputs);

} // namespace corvalind
