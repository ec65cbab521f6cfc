#pragma once

#include "components/custom_data_table.h"
#include "components/record_list_page.h"
#include "features/errors/blocs/error_bloc.h"
#include "features/shell/blocs/route_hooks.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace corvalind {

struct ErrorsScreenInputs
{
    DataTableEnvironment environment{};
    // Opens the fault editor; empty while the editor is not part of the application.
    RouteToError routeToError{};
    // Opens the CSV import for faults; empty while the import is not part of the application.
    std::function<QCoro::Task<>(QWidget *context)> csvImport{};
};

using ErrorListPage = RecordListScreen<ErrorBloc, error_list::LoadError, error_list::ExportCsvError>;

// The shop's fault catalogue: index and name of each fault, with search, paging, export and the editor.
class ErrorsScreen : public ErrorListPage
{
    Q_OBJECT
public:
    // The screen owns the list's state holder and closes it when it goes.
    ErrorsScreen(std::shared_ptr<ErrorBloc> bloc, ErrorsScreenInputs inputs, QWidget *parent = nullptr);

    // Opens the editor for the fault (a new one when none) and reloads the first page at once, without
    // waiting for the editor; the realtime refresh brings what the editor changes.
    QCoro::Task<> openError(std::optional<Error> error);

private:
    RouteToError m_routeToError;
};

} // namespace corvalind
