/*
 * Shows the branches in a table and opens the editor for one of them. Each list state passes
 * through render(), which describes the table anew and supplies the callbacks that build rows
 * through cells(). Editing a row and adding a branch both end in openBranch(), which gives the
 * editor a bloc of its own on the list's repository and reloads the list afterwards. The callbacks
 * given to the table hold the screen through a QPointer, so they do nothing once it is gone.
 */
#include "features/branches/screens/branches_screen.h"

#include "bloc/bloc_connections.h"
#include "components/notifications.h"
#include "components/record_list_page.h"
#include "components/theme.h"
#include "features/branches/screens/add_branch_screen.h"
#include "widgets/icons.h"
#include "widgets/page_stack.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>

using namespace Qt::StringLiterals;

namespace corvalind {

BranchsScreen::BranchsScreen(std::shared_ptr<BranchBloc> bloc, BranchesScreenInputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_bloc(std::move(bloc))
    , m_inputs(std::move(inputs))
    , m_table(new CustomDataTable(m_inputs.environment, this))
{
    fillPageWithTable(this, m_table);
    connectBuilder(this, m_bloc, [this](const BranchState &state) { render(state); });
    connectListener(this, m_bloc, [this](const BranchState &state) {
        showListOutcome(this, state, u"Filialen"_s, record_list_texts::kUnknownFailure);
    });
}

BranchsScreen::~BranchsScreen() { m_bloc->close(); }

QWidget *BranchsScreen::numberChip(const Branch &branch) const
{
    // Asked anew for each chip, so a changed user branch shows the next time the cells are built.
    // Without a callback or a branch, no chip is highlighted.
    const std::optional<QString> own = m_inputs.userBranchId ? m_inputs.userBranchId() : std::nullopt;
    const bool ownBranch = own && *own == branch.id;
    const ColorScheme &scheme = currentScheme();
    auto *cell = new QWidget;
    auto *row = new QHBoxLayout(cell);
    row->setContentsMargins(0, 0, 0, 0);
    auto *chip = new QLabel(QString::number(branch.number), cell);
    chip->setObjectName(u"branchNumber"_s);
    chip->setFixedSize(60, 30);
    chip->setAlignment(Qt::AlignCenter);
    chip->setStyleSheet(u"background-color: %1; color: %2; border-radius: 4px;"_s.arg(
        (ownBranch ? scheme.primary : scheme.surfaceContainerHighest).name(),
        (ownBranch ? scheme.onPrimary : scheme.onSurface).name()));
    row->addWidget(chip, 0, Qt::AlignLeft | Qt::AlignVCenter);
    return cell;
}

// The order of the cells must match the columns declared in render(): number, name, workers,
// address and the edit icon.
QList<DataCell> BranchsScreen::cells(const Branch &branch)
{
    QPointer<BranchsScreen> self(this);
    QList<DataCell> cells;
    cells << DataCell{.text = QString::number(branch.number),
                      .widget = [self, branch]() -> QWidget * { return self ? self->numberChip(branch) : nullptr; }};
    cells << DataCell{.text = branch.name};
    // A branch without a worker list counts as 0 workers.
    cells << DataCell{.text = QString::number(branch.connectedWorkers.value_or(QStringList()).size())};
    // The two spaces are added even when a part is empty: with only the city "Ulm" the text is "
    // Ulm".
    cells << DataCell{.text = branch.street + u' ' + branch.plz + u' ' + branch.city};
    cells << DataCell{.icon = makeIcon(IconKind::Edit),
                      .alignment = Qt::AlignCenter,
                      .tooltip = u"Filiale bearbeiten"_s,
                      .onTap = [self, branch] {
                          if (self)
                              self->openBranch(branch);
                      }};
    return cells;
}

void BranchsScreen::render(const BranchState &state)
{
    QPointer<BranchsScreen> self(this);
    DataTableOptions options{
        .singular = u"Filiale"_s,
        .plural = u"Filialen"_s,
        .article = u"einer"_s,
        .showBackButton = true,
        .hideCsvButtons = true,
        .addEnabled = state.status != BranchStatus::error,
        .dataColumns =
            [] {
                return QList<DataColumn>{
                    DataColumn{u"Nummer"_s, ColumnSize::Small}, DataColumn{u"Name"_s, ColumnSize::Large},
                    DataColumn{u"Mitarbeiter"_s, ColumnSize::Small}, DataColumn{u"Adresse"_s, ColumnSize::Large},
                    DataColumn{QString(), ColumnSize::Small, 50}};
            },
    };
    // Has to run before the next statement, which moves options into the table.
    setListRequests<branch_list::LoadBranch>(options, this, m_bloc);
    m_table->showState(
        state, BranchStatus::loading, std::move(options),
        RecordCallbacks<Branch>{
            .cellGenerator = [self](const Branch &branch) { return self ? self->cells(branch) : QList<DataCell>(); },
            .addElement =
                [self](std::optional<Branch> branch) {
                    if (self)
                        self->openBranch(std::move(branch));
                }});
}

QCoro::Task<> BranchsScreen::openBranch(std::optional<Branch> branch)
{
    // Without a page stack there is nowhere to show the editor, so this ends before a bloc or page
    // is created.
    PageStack *stack = PageStack::of(this);
    if (!stack)
        co_return;
    // The screen may be destroyed while the editor is open, so it is checked again after the wait
    // before its bloc is used.
    QPointer<BranchsScreen> self(this);
    auto bloc = std::make_shared<AddBranchBloc>(std::move(branch), m_bloc->repository());
    bloc->add(add_branch::LoadPdf{});
    auto *page = new AddBranchScreen(bloc, {});
    co_await stack->push(page);
    // Reloads however the editor was left, also when nothing was saved.
    if (self)
        self->m_bloc->add(branch_list::LoadBranch{});
}

} // namespace corvalind
