#pragma once

#include "components/catalogue_editor.h"
#include "components/custom_data_table.h"
#include "components/record_list_page.h"
#include "features/statuses/blocs/status_bloc.h"
#include "widgets/page_closer.h"

#include <QWidget>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;

namespace corvalind {

class CustomAppBar;
class CustomTextField;
class ToggleSwitch;

struct StatusScreenInputs
{
    DataTableEnvironment environment{};
    std::function<QCoro::Task<>(QWidget *context)> csvImport{};
};

using StatusListPage = RecordListScreen<StatusBloc, status_list::LoadStatus, status_list::ExportCsvStatus>;

// The shop's job statuses: colour, index, name, resubmission time, storage release and type of each, with
// search, paging, CSV and the editor.
class StatusScreen : public StatusListPage
{
    Q_OBJECT
public:
    // The screen owns the list's state holder and closes it when it goes.
    StatusScreen(std::shared_ptr<StatusBloc> bloc, StatusScreenInputs inputs, QWidget *parent = nullptr);

    // Opens the editor (a new status when none) and reloads the first page when it has closed.
    QCoro::Task<> openStatus(std::optional<Status> status);
};

// The editor page of one status (a new one when none is given); `close` leaves it, when empty it leaves its
// page stack.
class AddStatusScreen : public QWidget
{
    Q_OBJECT
public:
    AddStatusScreen(std::shared_ptr<AddStatusBloc> bloc, std::function<void()> close = {}, QWidget *parent = nullptr);
    ~AddStatusScreen() override;

    CustomAppBar *appBar() const { return m_frame.appBar; }
    const CatalogueEntryForm &form() const { return m_frame.form; }
    CustomTextField *emailField() const { return m_email; }
    CustomTextField *repeatField() const { return m_repeat; }
    QComboBox *typeChooser() const { return m_type; }
    QWidget *deleteAction() const { return m_frame.deleteAction; }

    bool save();
    StatusForm currentForm() const;
    QCoro::Task<> deleteStatus();
    QCoro::Task<> pickColour();

private:
    QLayout *buildExtraRows();
    ToggleSwitch *addSwitch(QLayout *rows, const QString &title, const QString &description,
                            std::function<add_status::ChangeValue(bool)> change);
    void render(const AddStatusState &state);
    void listen(const AddStatusState &state);
    void closePage();

    std::shared_ptr<AddStatusBloc> m_bloc;
    std::function<void()> m_close;
    PageCloser m_closer;
    CustomTextField *m_email = nullptr;
    CustomTextField *m_repeat = nullptr;
    QComboBox *m_type = nullptr;
    QLabel *m_typeDescription = nullptr;
    QLabel *m_swatch = nullptr;
    ToggleSwitch *m_notification = nullptr;
    ToggleSwitch *m_internal = nullptr;
    ToggleSwitch *m_external = nullptr;
    ToggleSwitch *m_clearStorage = nullptr;
    CatalogueEditorFrame m_frame;
};

} // namespace corvalind
