#pragma once

#include "components/editor_page.h"
#include "features/branches/blocs/add_branch_bloc.h"

#include <functional>
#include <memory>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace corvalind {

class CustomTextField;

struct AddBranchScreenInputs
{
    // Chooses a PDF file; none when cancelled. Absent: the system's file dialog.
    std::function<std::optional<QString>(QWidget *)> choosePdf{};
    // How the page leaves; absent: popped off its page stack.
    std::function<void()> close{};
};

// The editor of one branch: number, name, address and contact, and the branch's own letter paper.
class AddBranchScreen : public EditorPage
{
    Q_OBJECT
public:
    // The screen owns the editor's state holder and closes it when it goes.
    AddBranchScreen(std::shared_ptr<AddBranchBloc> bloc, AddBranchScreenInputs inputs, QWidget *parent = nullptr);
    ~AddBranchScreen() override;

    QList<CustomTextField *> fields() const { return m_fields; }
    QToolButton *sheet() const { return m_sheet; }
    // Whether the sheet shows a page of a letter paper (not the camera icon).
    bool showsLetterPaper() const { return m_showsPaper; }

    // The save button: false when a field refused or a save is still running.
    bool save();
    // Whether leaving would lose what was typed or chosen since the branch was last shown or saved.
    bool unsavedChanges() const;

private:
    void fill(const Branch &branch);
    QWidget *buildSheet();
    void render(const AddBranchState &state);
    void renderSheet(const AddBranchState &state);
    void listen(const AddBranchState &state);
    void choosePdf();
    QCoro::Task<> deleteBranch();

    std::shared_ptr<AddBranchBloc> m_bloc;
    AddBranchScreenInputs m_inputs;
    QList<CustomTextField *> m_fields;
    QToolButton *m_sheet = nullptr;
    std::optional<QByteArray> m_sheetPdf;
    bool m_showsPaper = false;
};

} // namespace corvalind
