/*
 * Shows the shop's staff in a table and opens the editor page for one worker. Each state of the
 * bloc takes two paths: render() rebuilds the table options and row callbacks, while listen()
 * turns an error state into a notice. The branch shown in a row is looked up in the bloc's current
 * state, so the staff and the branches must both be loaded for a full row. openWorker() suspends
 * while the editor is on the page stack, then asks for both lists again. Callbacks given to the
 * table hold the screen through a QPointer and check it before use.
 */
#include "features/workers/screens/workers_screen.h"

#include "bloc/bloc_connections.h"
#include "components/avatar.h"
#include "components/notifications.h"
#include "components/record_list_page.h"
#include "components/theme.h"
#include "features/workers/screens/add_worker_screen.h"
#include "widgets/icons.h"
#include "widgets/page_stack.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace corvalind {

// The table reads its environment from m_inputs, because the parameter has been moved from by
// then. This relies on m_inputs being declared before m_table in the class, since members are
// initialised in declaration order.
WorkersScreen::WorkersScreen(std::shared_ptr<WorkerBloc> bloc, WorkersScreenInputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_bloc(std::move(bloc))
    , m_inputs(std::move(inputs))
    , m_table(new CustomDataTable(m_inputs.environment, this))
{
    fillPageWithTable(this, m_table);
    connectBuilder(this, m_bloc, [this](const WorkerState &state) { render(state); });
    connectListener(this, m_bloc, [this](const WorkerState &state) { listen(state); });
}

// The destructor body runs before members and child widgets are destroyed, so the bloc is closed
// while the table still exists.
WorkersScreen::~WorkersScreen() { m_bloc->close(); }

void WorkersScreen::reload()
{
    // Branches do not depend on the shop, so they are requested even when no store callback was
    // given; the staff request needs the store and is then left out.
    m_bloc->add(worker_list::LoadBranchesWorker{});
    if (m_inputs.store)
        m_bloc->add(worker_list::LoadWorker{m_inputs.store()});
}

void WorkersScreen::listen(const WorkerState &state)
{
    if (state.status == WorkerStatus::error)
        showErrorNotice(this, state.message.value_or(u"Es ist ein unbekannter Fehler aufgetreten"_s));
}

QWidget *WorkersScreen::branchChip(const Worker &worker) const
{
    // Looked up when the cell widget is built, so the chip follows the branches in the bloc's
    // state at that moment.
    const std::optional<Branch> branch = branchOfWorker(m_bloc->state().branches, worker.id);
    const MyUser user = m_inputs.user ? m_inputs.user() : MyUser{};
    // True only when both the worker and the signed-in user have a branch and the ids are equal.
    // Such a chip gets the primary colours; a worker without a branch gets the neutral ones and
    // "-".
    const bool own = branch && user.branch && user.branch->id == branch->id;
    const ColorScheme &scheme = currentScheme();
    // Created without a parent, so whoever receives the returned widget has to take ownership of
    // it.
    auto *cell = new QWidget;
    auto *row = new QHBoxLayout(cell);
    row->setContentsMargins(0, 0, 0, 0);
    auto *chip = new QLabel(branch ? QString::number(branch->number) : u"-"_s, cell);
    chip->setObjectName(u"branchChip"_s);
    chip->setFixedSize(60, 30);
    chip->setAlignment(Qt::AlignCenter);
    const QString tooltip = branch ? u"Mitarbeiter in der\nFiliale: "_s + branch->name
                                   : u"Mitarbeiter in keiner\nFiliale"_s;
    chip->setToolTip(tooltip);
    // replace() changes a string in place, hence the copy: the tooltip keeps its line break while
    // the accessible name reads as one line.
    chip->setAccessibleName(QString(tooltip).replace(u'\n', u' '));
    chip->setStyleSheet(u"background-color: %1; color: %2; border-radius: 4px;"_s.arg(
        (own ? scheme.primary : scheme.surfaceContainerHighest).name(),
        (own ? scheme.onPrimary : scheme.onSurface).name()));
    // The wrapper's layout centres the chip, which keeps its fixed 60 by 30 size however wide the
    // cell is.
    row->addWidget(chip, 0, Qt::AlignCenter);
    return cell;
}

QList<DataCell> WorkersScreen::cells(const Worker &worker)
{
    // The cells must be added in the order of the seven columns in render(): branch, picture,
    // first name, last name, e-mail, administrator, edit.
    QPointer<WorkersScreen> self(this);
    const std::optional<Branch> branch = branchOfWorker(m_bloc->state().branches, worker.id);
    QList<DataCell> cells;
    cells << DataCell{.text = branch ? QString::number(branch->number) : u"-"_s,
                      .alignment = Qt::AlignCenter,
                      .widget = [self, worker]() -> QWidget * { return self ? self->branchChip(worker) : nullptr; }};
    // The worker is captured by value, because the widget may be built after the reference passed
    // to cells() has ended.
    cells << DataCell{.alignment = Qt::AlignCenter, .widget = [worker]() -> QWidget * {
                          auto *avatar = new QLabel;
                          avatar->setObjectName(u"avatar"_s);
                          avatar->setAlignment(Qt::AlignCenter);
                          avatar->setPixmap(avatarPixmap(worker.profilePicture, worker.firstName, worker.lastName, 30));
                          return avatar;
                      }};
    cells << DataCell{.text = worker.firstName} << DataCell{.text = worker.lastName} << DataCell{.text = worker.email};
    cells << DataCell{.icon = makeIcon(IconKind::CheckBox, worker.admin ? QColor(0x2e, 0x7d, 0x32) : QColor(Qt::gray)),
                      .alignment = Qt::AlignCenter,
                      .tooltip = worker.admin ? u"Administrator"_s : u"Kein Administrator"_s};
    cells << DataCell{.icon = makeIcon(IconKind::Edit),
                      .alignment = Qt::AlignCenter,
                      .tooltip = u"Mitarbeiter bearbeiten"_s,
                      .onTap = [self, worker] {
                          // A QCoro task starts at once and runs on when the returned task object
                          // is dropped, so the tap does not wait for the editor.
                          if (self)
                              self->openWorker(worker);
                      }};
    return cells;
}

void WorkersScreen::render(const WorkerState &state)
{
    QPointer<WorkersScreen> self(this);
    DataTableOptions options{
        .singular = u"Mitarbeiter"_s,
        .plural = u"Mitarbeiter"_s,
        .showBackButton = true,
        .hideCsvButtons = true,
        .addEnabled = state.status != WorkerStatus::error,
        .dataColumns =
            [] {
                // The last column has no title because it holds just the edit icon. Adding or
                // moving a column here needs the same change in cells().
                return QList<DataColumn>{
                    DataColumn{u"#"_s, ColumnSize::Small, 70},    DataColumn{u"Bild"_s, ColumnSize::Small, 70},
                    DataColumn{u"Vorname"_s, ColumnSize::Medium}, DataColumn{u"Nachname"_s, ColumnSize::Large},
                    DataColumn{u"E-Mail"_s, ColumnSize::Large},   DataColumn{u"Admin"_s, ColumnSize::Small},
                    DataColumn{QString(), ColumnSize::Small, 50}};
            },
        .changePage =
            [self](int, std::optional<QString>) {
                // One page holds every worker: each paging button reloads the whole staff.
                if (self && self->m_inputs.store)
                    self->m_bloc->add(worker_list::LoadWorker{self->m_inputs.store()});
            },
    };
    m_table->showState(
        state, WorkerStatus::loading, std::move(options),
        RecordCallbacks<Worker>{
            .cellGenerator = [self](const Worker &worker) { return self ? self->cells(worker) : QList<DataCell>(); },
            .addElement =
                [self](std::optional<Worker> worker) {
                    if (self)
                        self->openWorker(std::move(worker));
                }});
}

QCoro::Task<> WorkersScreen::openWorker(std::optional<Worker> worker)
{
    // Without a page stack around the screen nothing is opened and nothing is reloaded.
    PageStack *stack = PageStack::of(this);
    if (!stack)
        co_return;
    // Taken before the suspension, because the screen may be destroyed while the editor is open;
    // after it, only self may be used to reach the screen.
    QPointer<WorkersScreen> self(this);
    AddWorkerInputs inputs{.branch = worker ? branchOfWorker(m_bloc->state().branches, worker->id) : std::nullopt,
                           .user = m_inputs.user ? m_inputs.user() : MyUser{},
                           .branches = m_bloc->branchRepository(),
                           .statuses = m_inputs.statuses,
                           .workers = m_bloc->workerRepository(),
                           .worker = worker};
    auto bloc = std::make_shared<AddWorkerBloc>(std::move(inputs));
    bloc->add(add_worker::LoadStatusForWorker{});
    auto *page = new AddWorkerScreen(bloc, {.store = m_inputs.store, .saved = m_inputs.workersChanged});
    // Resumes once the pushed page has left the stack. The reload does not depend on whether
    // anything was saved.
    co_await stack->push(page);
    if (self)
        self->reload();
}

} // namespace corvalind
