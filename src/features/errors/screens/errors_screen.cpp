#include "features/errors/screens/errors_screen.h"

#include "bloc/bloc_connections.h"
#include "components/notifications.h"
#include "components/record_list_page.h"
#include "widgets/icons.h"

#include <QPointer>

using namespace Qt::StringLiterals;

namespace corvalind {

ErrorsScreen::ErrorsScreen(std::shared_ptr<ErrorBloc> bloc, ErrorsScreenInputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_bloc(std::move(bloc))
    , m_inputs(std::move(inputs))
    , m_table(new CustomDataTable(m_inputs.environment, this))
{
    fillPageWithTable(this, m_table);
    connectBuilder(this, m_bloc, [this](const ErrorState &state) { render(state); });
    connectListener(this, m_bloc, [this](const ErrorState &state) { listen(state); });
}

ErrorsScreen::~ErrorsScreen() { m_bloc->close(); }

void ErrorsScreen::listen(const ErrorState &state)
{
    if (state.status == ErrorStatus::error) {
        showErrorNotice(this, state.message.value_or(record_list_texts::kUnknownFailure));
    } else if (state.status == ErrorStatus::csvSuccess && state.csvData) {
        saveExportedCsv(this, u"Fehler"_s, *state.csvData);
    }
}

DataTableOptions ErrorsScreen::tableOptions()
{
    DataTableOptions options{
        .singular = u"Fehler"_s,
        .plural = u"Fehler"_s,
        .showBackButton = true,
        .dataColumns =
            [] {
                return QList<DataColumn>{{u"Index"_s, ColumnSize::Small},
                                         {u"Bezeichnung"_s, ColumnSize::Large},
                                         {QString(), ColumnSize::Small, 50}};
            },
        .csvExport = csvExportAction<error_list::ExportCsvError>(this, m_bloc),
        .csvImport = csvImportAction(this, m_inputs.csvImport),
    };
    setListRequests<error_list::LoadError>(options, this, m_bloc);
    return options;
}

void ErrorsScreen::render(const ErrorState &state)
{
    QPointer<ErrorsScreen> self(this);
    m_table->showState(state, ErrorStatus::loading, tableOptions(),
                       RecordCallbacks<Error>{.cellGenerator =
                                                  [self](const Error &error) {
                                                      return QList<DataCell>{{.text = QString::number(error.index)},
                                                                             {.text = error.name},
                                                                             {.icon = makeIcon(IconKind::Edit),
                                                                              .alignment = Qt::AlignCenter,
                                                                              .tooltip = u"Fehler bearbeiten"_s,
                                                                              .onTap = [self, error] {
                                                                                  if (self)
                                                                                      self->openError(error);
                                                                              }}};
                                                  },
                                              .addElement =
                                                  [self](std::optional<Error> error) {
                                                      if (self)
                                                          self->openError(std::move(error));
                                                  }});
}

QCoro::Task<> ErrorsScreen::openError(std::optional<Error> error)
{
    if (!m_inputs.routeToError) {
        showNotice(this, u"Nicht verfügbar"_s, u"Der Fehler-Editor ist noch nicht Teil der Anwendung."_s);
        co_return;
    }
    const RouteToError route = m_inputs.routeToError;
    ErrorRouteArguments arguments{.error = std::move(error)};
    // The editor starts now; the list reloads its first page while the editor is open.
    QCoro::Task<> editor = route(this, std::move(arguments));
    m_bloc->add(error_list::LoadError{});
    co_await std::move(editor);
}

} // namespace corvalind
