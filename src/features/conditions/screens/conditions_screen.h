#pragma once

#include "components/catalogue_editor.h"
#include "components/custom_data_table.h"
#include "components/record_list_page.h"
#include "features/conditions/blocs/condition_bloc.h"
#include "widgets/page_closer.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace corvalind {

class CustomAppBar;

struct ConditionsScreenInputs
{
    DataTableEnvironment environment{};
    std::function<QCoro::Task<>(QWidget *context)> csvImport{};
};

using ConditionListPage =
    RecordListScreen<ConditionBloc, condition_list::LoadCondition, condition_list::ExportCsvCondition>;

// The shop's catalogue of device conditions: index and name of each, with search, paging, CSV and the editor.
class ConditionsScreen : public ConditionListPage
{
    Q_OBJECT
public:
    // The screen owns the list's state holder and closes it when it goes.
    ConditionsScreen(std::shared_ptr<ConditionBloc> bloc, ConditionsScreenInputs inputs, QWidget *parent = nullptr);

    // Opens the editor (a new condition when none) and reloads the first page when it has closed.
    QCoro::Task<> openCondition(std::optional<Condition> condition);
};

// The editor page of one condition (a new one when none is given); `close` leaves it, when empty it leaves its
// page stack.
class AddConditionScreen : public QWidget
{
    Q_OBJECT
public:
    AddConditionScreen(std::shared_ptr<AddConditionBloc> bloc, std::function<void()> close = {},
                       QWidget *parent = nullptr);
    ~AddConditionScreen() override;

    CustomAppBar *appBar() const { return m_frame.appBar; }
    const CatalogueEntryForm &form() const { return m_frame.form; }
    QWidget *deleteAction() const { return m_frame.deleteAction; }

    bool save();
    IndexNameForm currentForm() const;
    QCoro::Task<> deleteCondition();

private:
    void render(const AddConditionState &state);
    void listen(const AddConditionState &state);
    void closePage();

    std::shared_ptr<AddConditionBloc> m_bloc;
    std::function<void()> m_close;
    PageCloser m_closer;
    CatalogueEditorFrame m_frame;
};

} // namespace corvalind
