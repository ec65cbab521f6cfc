#pragma once

#include "core/utils/launcher.h"
#include "features/job_editor/blocs/kva/kva_draft.h"
#include "repositories/customer_repository/models/customer.h"
#include "repositories/job_repository/models/job.h"
#include "repositories/kva_repository/models/kva.h"
#include "repositories/status_repository/models/status.h"
#include "repositories/store_repository/models/store.h"
#include "repositories/store_repository/store_repo.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QLabel;
class QRadioButton;
class QToolButton;
class QVBoxLayout;

namespace corvalind {

class ContainerIconButton;
class CustomTextField;
class KvaGroupList;

// What the estimate editor reads of the job editor; plain values, so it works beside any editor state.
struct KVADialogInputs
{
    std::optional<Kva> kva{}; // the estimate to show; none for a new one
    Job job{}; // its id and number; `kvaData` holds the job's stored estimates
    std::optional<Customer> customer{};
    std::optional<Status> kvaStatus{}; // the shop's status for an asked estimate
    std::optional<Status> chosenStatus{}; // the status chosen in the editor
    std::optional<Kva> pending{}; // the estimate the editor holds and has not stored yet
    bool advancedKva = false;
    // Printing the shown estimate: the shop (its letter paper), where the letter paper is read, and what opens
    // the finished file (the desktop's opener when none). Without a store repository the print buttons are not
    // offered.
    Store store{};
    std::shared_ptr<StoreRepository> storeRepository{};
    std::shared_ptr<Launcher> launcher{};
};

// How the estimate editor closed.
struct KVADialogResult
{
    enum class Action { closed, saved, discarded };
    Action action = Action::closed;
    // Saved: the estimate the editor now holds as pending (stored when the job is saved).
    std::optional<Kva> kva{};
    // The user agreed to put the job into the shop's status for an asked estimate.
    bool changeToKvaStatus = false;

    // The dialog's answer: true after "Speichern" or "Löschen".
    bool accepted() const { return action != Action::closed; }
};

// The estimate editor: the simple form (one price, one description) or required groups of alternative
// positions, optional groups, net or gross, and the print of a stored estimate. It writes nothing itself.
class KVADialog : public QWidget
{
    Q_OBJECT
public:
    explicit KVADialog(KVADialogInputs inputs, QWidget *parent = nullptr);

    const KvaDraft &draft() const { return m_draft; }
    QLabel *versionLabel() const { return m_version; }
    KvaGroupList *requiredList() const { return m_requiredList; }
    KvaGroupList *optionalList() const { return m_optionalList; }
    CustomTextField *priceField() const { return m_price; }
    CustomTextField *descriptionField() const { return m_description; }
    ContainerIconButton *saveButton() const { return m_save; }
    // The row of "Speichern", "Löschen" and the print buttons, at the end of the form.
    QWidget *buttonRow() const { return m_footer; }
    // The first position's description, which takes the focus once the dialog is shown (none in the simple form).
    QWidget *initialFocus() const;

    // The estimate "Speichern" stores, from what the fields hold now.
    Kva builtKva() const;

Q_SIGNALS:
    void finished(KVADialogResult result);
    void closeRequested();

private:
    QCoro::Task<> save();
    QCoro::Task<> print(bool onLetterPaper);
    void setPrinting(bool printing);
    void buildButtons(QVBoxLayout *column);

    KVADialogInputs m_inputs;
    KvaDraft m_draft;
    QLabel *m_version = nullptr;
    CustomTextField *m_price = nullptr;
    CustomTextField *m_description = nullptr;
    KvaGroupList *m_requiredList = nullptr;
    KvaGroupList *m_optionalList = nullptr;
    QRadioButton *m_gross = nullptr;
    QRadioButton *m_net = nullptr;
    ContainerIconButton *m_save = nullptr;
    QWidget *m_footer = nullptr;
    QList<QToolButton *> m_printButtons;
    bool m_saving = false;
    bool m_printing = false;
};

QCoro::Task<KVADialogResult> showKVADialog(QWidget *parent, KVADialogInputs inputs);

} // namespace corvalind
