#pragma once

#include "features/shell/blocs/record_list/record_list_bloc.h"
#include "repositories/branch_repository/appwrite_branch_repository.h"

#include <memory>
#include <variant>

namespace corvalind {

using BranchState = RecordListState<Branch>;
using BranchStatus = RecordListStatus;

namespace branch_list {
struct BranchSubscribe
{ };
// A page: a turn from the page shown, else the offset (absent: the first page), absent query keeps the search.
struct LoadBranch
{
    std::optional<int> offset{};
    std::optional<PageTurn> turn{};
    std::optional<QString> query{};
};
} // namespace branch_list

using BranchEvent = std::variant<branch_list::BranchSubscribe, branch_list::LoadBranch>;

// The shop's branches, ordered by number, with the search over number, name and address; every change of a
// branch reloads the page shown.
class BranchBloc : public RecordListBloc<BranchEvent, Branch>
{
public:
    explicit BranchBloc(std::shared_ptr<AppwriteBranchRepository> branches);

    const std::shared_ptr<AppwriteBranchRepository> &repository() const { return m_branches; }

private:
    void onSubscribe(const branch_list::BranchSubscribe &event);
    QCoro::Task<> onLoad(branch_list::LoadBranch event);

    std::shared_ptr<AppwriteBranchRepository> m_branches;
};

} // namespace corvalind
