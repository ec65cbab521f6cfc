#pragma once

#include "features/shell/blocs/record_list/record_list_bloc.h"
#include "repositories/loaner_repository/loaner_repo.h"

#include <memory>
#include <variant>

namespace corvalind {

using LoanerState = RecordListState<Loaner>;
using LoanerStatus = RecordListStatus;

namespace loaner_list {
struct LoanerSubscribe
{ };
// A page: a turn from the page shown, else the offset (absent: the first page), absent query keeps the page's search.
struct LoadLoaner
{
    std::optional<int> offset{};
    std::optional<PageTurn> turn{};
    std::optional<QString> query{};
};
struct ExportCsvLoaner
{ };
} // namespace loaner_list

using LoanerEvent = std::variant<loaner_list::LoanerSubscribe, loaner_list::LoadLoaner, loaner_list::ExportCsvLoaner>;

// The list of the shop's loaner devices ("Leihgeräte"), those handed out first.
class LoanerBloc : public RecordListBloc<LoanerEvent, Loaner>
{
public:
    explicit LoanerBloc(std::shared_ptr<LoanerRepository> loaners);

    const std::shared_ptr<LoanerRepository> &repository() const { return m_loaners; }

private:
    void onSubscribe(const loaner_list::LoanerSubscribe &event);
    QCoro::Task<> onLoad(loaner_list::LoadLoaner event);
    QCoro::Task<> onExport(loaner_list::ExportCsvLoaner event);

    std::shared_ptr<LoanerRepository> m_loaners;
};

} // namespace corvalind
