#pragma once

#include "components/editor_page.h"
#include "features/workers/blocs/add_worker_bloc.h"

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace corvalind {

class CustomTextField;

struct AddWorkerScreenInputs
{
    // The loaded shop, read when saving.
    std::function<Store()> store{};
    // Called after every successful save (the shop-wide staff list follows).
    std::function<void()> saved{};
    // Chooses a picture file; none when cancelled. Absent: the system's file dialog.
    std::function<std::optional<QString>(QWidget *)> choosePicture{};
    // How the page leaves; absent: popped off its page stack.
    std::function<void()> close{};
};

// The editor of one staff account: names, address, password, administrator, branch, picture and the statuses
// the worker may not set.
class AddWorkerScreen : public EditorPage
{
    Q_OBJECT
public:
    // The screen owns the editor's state holder and closes it when it goes.
    AddWorkerScreen(std::shared_ptr<AddWorkerBloc> bloc, AddWorkerScreenInputs inputs, QWidget *parent = nullptr);
    ~AddWorkerScreen() override;

    CustomTextField *firstName() const { return m_firstName; }
    CustomTextField *lastName() const { return m_lastName; }
    CustomTextField *email() const { return m_email; }
    CustomTextField *password() const { return m_password; }
    CustomTextField *branch() const { return m_branch; }
    // The location mark in the branch field, shown while a branch is chosen.
    QLabel *branchMark() const { return m_branchMark; }
    QCheckBox *adminBox() const { return m_admin; }
    QList<QCheckBox *> statusBoxes() const { return m_statusBoxes; }

    // The save button: false when a field refused or a save is still running.
    bool save();
    // Whether leaving would lose what was typed or chosen since the worker was last shown or saved.
    bool unsavedChanges() const;

private:
    void buildForm(QVBoxLayout *column);
    QWidget *buildPictureRow();
    void render(const AddWorkerState &state);
    void renderStatuses(const AddWorkerState &state);
    void listen(const AddWorkerState &state);
    void choosePicture();
    QCoro::Task<> deleteWorker();

    std::shared_ptr<AddWorkerBloc> m_bloc;
    AddWorkerScreenInputs m_inputs;
    QToolButton *m_avatar = nullptr;
    CustomTextField *m_firstName = nullptr;
    CustomTextField *m_lastName = nullptr;
    CustomTextField *m_email = nullptr;
    CustomTextField *m_password = nullptr;
    CustomTextField *m_branch = nullptr;
    QLabel *m_branchMark = nullptr;
    QString m_storedBranchId; // the branch the stored worker is in ("" for none)
    QCheckBox *m_admin = nullptr;
    QWidget *m_statusSection = nullptr;
    QVBoxLayout *m_statusRows = nullptr;
    QList<QCheckBox *> m_statusBoxes;
    QList<Status> m_shownStatuses;
};

} // namespace corvalind
