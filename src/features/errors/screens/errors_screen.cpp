#include "features/errors/screens/errors_screen.h"

#include "bloc/bloc_connections.h"
#include "components/notifications.h"
#include "core/utils/file_output.h"
#include "widgets/icons.h"

#include <QPointer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalind {

ErrorsScreen::ErrorsScreen(std::shared_ptr<ErrorBloc> bloc, ErrorsScreenInputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_bloc(std::move(bloc))
    , m_inputs(std::move(inputs))
    , m_table(new CustomDataTable(m_inputs.environment, this))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_table);
    connectBuilder(this, m_bloc, [this](const ErrorState &state) { render(state); });
    connectListener(this, m_bloc, [this](const ErrorState &state) { listen(state); });
}

ErrorsScreen::~ErrorsScreen() { m_bloc->close(); }

void ErrorsScreen::listen(const ErrorState &state)
{
    if (state.status == ErrorStatus::error) {
        showErrorNotice(this, state.message.value_or(record_list_texts::kUnknownFailure));
    } else if (state.status == ErrorStatus::csvSuccess && state.csvData) {
        try {
            saveCsvFile(u"Fehler"_s, *state.csvData);
            showNotice(this, u"Exportiert"_s, u"Die CSV Datei wurde im Downloads Ordner gespeichert"_s);
        } catch (const std::exception &failure) {
            showErrorNotice(this, QString::fromStdString(failure.what()));
        }
    }
}

DataTableOptions ErrorsScreen::tableOptions()
{
    QPointer<ErrorsScreen> self(this);
    return DataTableOptions{
        .singular = u"Fehler"_s,
        .plural = u"Fehler"_s,
        .showBackButton = true,
        .dataColumns =
            [] {
                return QList<DataColumn>{{u"Index"_s, ColumnSize::Small},
                                         {u"Bezeichnung"_s, ColumnSize::Large},
                                         {QString(), ColumnSize::Small, 50}};
            },
        .queryData =
            [self](const QString &query, bool) {
                if (self)
                    self->m_bloc->add(error_list::LoadError{.query = query});
            },
        .changePage =
            [self](int offset, std::optional<QString> query) {
                if (self)
                    self->m_bloc->add(error_list::LoadError{.offset = offset, .query = query.value_or(QString())});
            },
        .csvExport = [self]() -> QCoro::Task<> {
            if (self)
                self->m_bloc->add(error_list::ExportCsvError{});
            co_return;
        },
        .csvImport = [self]() -> QCoro::Task<> {
            if (!self)
                co_return;
            if (!self->m_inputs.csvImport) {
                showNotice(self, u"Nicht verfügbar"_s, u"Der CSV-Import ist noch nicht Teil der Anwendung."_s);
                co_return;
            }
            co_await self->m_inputs.csvImport(self);
        },
    };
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
