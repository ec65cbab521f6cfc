#pragma once

#include "components/catalogue_editor.h"
#include "components/custom_data_table.h"
#include "components/record_list_page.h"
#include "features/customers/blocs/process_bloc.h"

#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;

namespace corvalind {

class CustomAppBar;
class CustomTextField;
class ToggleSwitch;

struct ProcessesScreenInputs
{
    DataTableEnvironment environment{};
    std::function<QCoro::Task<>(QWidget *context)> csvImport{};
};

using ProcessListPage = RecordListScreen<ProcessBloc, process_list::LoadProcess, process_list::ExportCsvProcess>;

// The catalogue of the shop's job handling processes: index, name and the one default, with its editor.
class ProcessesScreen : public ProcessListPage
{
    Q_OBJECT
public:
    // The screen owns the list's state holder and closes it when it goes.
    ProcessesScreen(std::shared_ptr<ProcessBloc> bloc, ProcessesScreenInputs inputs, QWidget *parent = nullptr);

private:
    QCoro::Task<> openProcess(std::optional<Process> process);
};

// The editor page of one process (a new one when none is given); `close` leaves it, when empty it leaves its
// page stack.
class AddProcessScreen : public QWidget
{
    Q_OBJECT
public:
    AddProcessScreen(std::shared_ptr<AddProcessBloc> bloc, std::function<void()> close = {}, QWidget *parent = nullptr);
    ~AddProcessScreen() override;

    CustomAppBar *appBar() const { return m_frame.appBar; }
    CustomTextField *indexField() const { return m_frame.form.index; }
    CustomTextField *nameField() const { return m_frame.form.name; }
    ToggleSwitch *mainSwitch() const { return m_main; }
    QWidget *deleteAction() const { return m_frame.deleteAction; }

    bool save();
    // What the form holds now.
    ProcessForm currentForm() const;
    QCoro::Task<> deleteProcess();

private:
    void render(const AddProcessState &state);
    void listen(const AddProcessState &state);
    void closePage();

    std::shared_ptr<AddProcessBloc> m_bloc;
    std::function<void()> m_close;
    ToggleSwitch *m_main;
    CatalogueEditorFrame m_frame;
};

} // namespace corvalind
