/*
 * Sets up the generic list page for faults and leads from it to the editor. The list calls
 * openError through its open callback, with a fault to edit or none for a new one; openError
 * starts the editor route and asks the bloc to reload.
 */
#include "features/errors/screens/errors_screen.h"

#include "bloc/bloc_connections.h"
#include "components/notifications.h"
#include "components/record_list_page.h"
#include "widgets/icons.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace corvalind {

ErrorsScreen::ErrorsScreen(std::shared_ptr<ErrorBloc> bloc, ErrorsScreenInputs inputs, QWidget *parent)
    : ErrorListPage(std::move(bloc), std::move(inputs.environment), parent)
    , m_routeToError(std::move(inputs.routeToError))
{
    // The base class and m_routeToError have taken their own members out of inputs by now;
    // csvImport is still untouched and is moved out here.
    showList({.singular = u"Fehler"_s,
              .plural = u"Fehler"_s,
              .columns = indexNameColumns(),
              .cells = indexNameCells<Error>,
              .editTooltip = u"Fehler bearbeiten"_s,
              .exportName = u"Fehler"_s,
              .open = [this](std::optional<Error> error) { openError(std::move(error)); },
              .csvImport = std::move(inputs.csvImport)});
}

QCoro::Task<> ErrorsScreen::openError(std::optional<Error> error)
{
    if (!m_routeToError) {
        showNotice(this, u"Nicht verfügbar"_s, u"Der Fehler-Editor ist noch nicht Teil der Anwendung."_s);
        co_return;
    }
    // The copy lives in the coroutine, so the function stays valid while the editor runs, even if
    // the page and its m_routeToError are gone by then.
    const RouteToError route = m_routeToError;
    ErrorRouteArguments arguments{.error = std::move(error)};
    // The editor starts now; the list reloads its first page while the editor is open.
    QCoro::Task<> editor = route(this, std::move(arguments));
    bloc()->add(error_list::LoadError{});
    // Awaited last, so this task ends together with the editor and touches nothing of the page
    // afterwards.
    co_await std::move(editor);
}

} // namespace corvalind
