#pragma once

#include "components/custom_data_table.h"
#include "features/branches/blocs/add_branch_bloc.h"
#include "features/branches/blocs/branch_bloc.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace corvalind {

struct BranchesScreenInputs
{
    DataTableEnvironment environment{};
    // The signed-in user's branch, read whenever the page needs it.
    std::function<std::optional<QString>()> userBranchId{};
};

// The shop's branches with their number, name, workers and address, the search, and the editor.
class BranchsScreen : public QWidget
{
    Q_OBJECT
public:
    // The screen owns the list's state holder and closes it when it goes.
    BranchsScreen(std::shared_ptr<BranchBloc> bloc, BranchesScreenInputs inputs, QWidget *parent = nullptr);
    ~BranchsScreen() override;

    CustomDataTable *table() const { return m_table; }
    // Opens the editor for the branch (a new one when none) and reloads the first page when it closes.
    QCoro::Task<> openBranch(std::optional<Branch> branch);

private:
    void render(const BranchState &state);
    QList<DataCell> cells(const Branch &branch);
    QWidget *numberChip(const Branch &branch) const;

    std::shared_ptr<BranchBloc> m_bloc;
    BranchesScreenInputs m_inputs;
    CustomDataTable *m_table;
};

} // namespace corvalind
