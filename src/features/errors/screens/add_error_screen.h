#pragma once

#include "components/catalogue_editor.h"
#include "features/errors/blocs/add_error_bloc.h"
#include "widgets/page_closer.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace corvalind {

class CustomAppBar;
class CustomTextField;
class ContainerIconButton;

struct AddErrorScreenInputs
{
    // The page closes after a successful save (the job editor asks so, to take the new fault).
    bool closeOnSave = false;
    // Leaves the page; when empty the page leaves its page stack.
    std::function<void()> close{};
};

// The editor page of one fault: index and name. Opened for a stored fault it edits that one, else it
// creates one; after the first save every further save changes the stored fault.
class AddErrorScreen : public QWidget
{
    Q_OBJECT
public:
    AddErrorScreen(std::shared_ptr<AddErrorBloc> bloc, AddErrorScreenInputs inputs, QWidget *parent = nullptr);
    ~AddErrorScreen() override;

    CustomAppBar *appBar() const { return m_frame.appBar; }
    CustomTextField *indexField() const { return m_frame.form.index; }
    CustomTextField *nameField() const { return m_frame.form.name; }
    ContainerIconButton *saveButton() const { return m_frame.form.save; }
    QWidget *deleteAction() const { return m_frame.deleteAction; }
    QWidget *overlay() const;

    // Checks the form and sends the save; false when a field failed its check.
    bool save();
    // The form's two texts as typed.
    IndexNameForm currentForm() const;
    // Asks, then deletes the fault; the page closes once it is gone.
    QCoro::Task<> deleteError();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void render(const AddErrorState &state);
    void listen(const AddErrorState &state);
    void closePage();

    std::shared_ptr<AddErrorBloc> m_bloc;
    AddErrorScreenInputs m_inputs;
    CatalogueEditorFrame m_frame;
    bool m_focusedOnce = false;
    PageCloser m_closer;
};

} // namespace corvalind
