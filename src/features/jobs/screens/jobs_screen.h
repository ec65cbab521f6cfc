#pragma once

#include "components/custom_data_table.h"
#include "features/jobs/blocs/job_bloc.h"
#include "features/jobs/screens/job_rows.h"
#include "features/shell/blocs/route_hooks.h"

#include <QDateTime>
#include <QHash>
#include <QIcon>
#include <QWidget>

#include <functional>
#include <memory>

class QTimer;
class QToolButton;

namespace corvalind {

class HomeBloc;
class JobListControls;
struct JobListActions;

// The pages the job list opens on behalf of other features; `src/app` fills them. An empty hook means that
// page is not part of the application yet, and the list says so instead.
struct JobsScreenHooks
{
    RouteToJob routeToJob{};
    RouteToInvoice routeToInvoice{};
    RouteToCustomer routeToCustomer{};
    // The price finder dialog.
    std::function<QCoro::Task<>(QWidget *context)> findPrice{};
    // The data migration, offered by a job whose status cannot be read.
    std::function<QCoro::Task<>(QWidget *context)> openMigration{};
    // Where the list's links open (the customer dialog's mail link); the desktop's handler when empty.
    std::function<void(const QUrl &)> openUrl{};
};

namespace jobs_texts {
inline const QString kEditorMissing = QStringLiteral("Der Auftragseditor ist in dieser Version noch nicht verfügbar.");
inline const QString kInvoiceEditorMissing = QStringLiteral(
    "Der Rechnungseditor ist in dieser Version noch nicht verfügbar.");
inline const QString kPriceFinderMissing = QStringLiteral("Die Preissuche ist in dieser Version noch nicht verfügbar.");
inline const QString kMigrationMissing = QStringLiteral(
    "Die Datenmigration ist in dieser Version noch nicht verfügbar.");
inline const QString kNotAvailableTitle = QStringLiteral("Nicht verfügbar");
inline const QString kJobUnreadable = QStringLiteral("Auftrag nicht lesbar");
inline const QString kCsvSaved = QStringLiteral("Die CSV Datei wurde im Downloads Ordner gespeichert");
} // namespace jobs_texts

// How long a load may run before the page shows it is busy. Most answers arrive well within it, and the rows are
// then replaced once instead of being covered by the busy bar and uncovered again; a slow answer still shows it.
inline constexpr int kJobsBusyDelayMs = 100;

// The jobs page of the home screen: one page of 25 jobs in the shared list table, with the job columns and
// row colours, the filter buttons, the combined invoice of selected jobs, the CSV export and the answers to
// the list's one-shot statuses. The page owns its state holder and closes it when it goes.
class JobsScreen : public QWidget
{
    Q_OBJECT
public:
    JobsScreen(std::shared_ptr<JobBloc> bloc, std::weak_ptr<HomeBloc> home, DataTableEnvironment environment,
               JobsScreenHooks hooks, QWidget *parent = nullptr);
    ~JobsScreen() override;

    void setInputs(JobsScreenInputs inputs);
    const JobsScreenInputs &inputs() const { return m_inputs; }

    CustomDataTable *table() const { return m_table; }
    // The shown filter buttons by their tooltip's first line ("Nach Status", "Abgeschlossene", …), for tests.
    QToolButton *filterButton(const QString &tooltipStart) const;
    QWidget *extraButton(const QString &tooltip) const;

    // The cells and colour the table shows for a job of the current page.
    QList<DataCell> cellsFor(const Job &job);
    QList<DataCell> unreadableCells(const Job &job) const;
    std::optional<QColor> colorFor(const Job &job) const;

private:
    // Every state goes through here; a load over a page already shown waits for its answer or the busy delay.
    void build(const JobState &state);
    void showBusy();
    void render(const JobState &state);
    // What the rows of one page share: the time their colours are judged by, and the pictures already looked up
    // for them (by worker id; by ink and estimate mark).
    struct PageRows
    {
        QDateTime now;
        QHash<QString, QIcon> avatars{};
        QHash<quint64, QIcon> editIcons{};
    };
    PageRows pageRows() const;
    QList<DataCell> cells(const Job &job, PageRows &page);
    std::optional<QColor> rowColor(const Job &job, const QDateTime &now) const;
    void react(const JobState &state);
    DataTableOptions options(const JobState &state);
    JobListActions controlActions();

    QCoro::Task<> openEditor(JobRouteArguments arguments);
    QCoro::Task<> openStatusFilter();
    QCoro::Task<> openCustomerDialog(Customer customer);
    QCoro::Task<> openInvoice(JobState state);
    QCoro::Task<> runHook(std::function<QCoro::Task<>(QWidget *)> hook, QString missing);
    void openJobById(const QString &jobId);
    void saveCsv(const CsvRows &rows);
    void notAvailable(const QString &text);

    std::shared_ptr<JobBloc> m_bloc;
    std::weak_ptr<HomeBloc> m_home;
    JobsScreenHooks m_hooks;
    JobsScreenInputs m_inputs;
    std::unique_ptr<JobListControls> m_controls;
    CustomDataTable *m_table = nullptr;
    QTimer *m_busyDelay = nullptr;
    bool m_shown = false;
};

} // namespace corvalind
