/*
 * Binds the shared record list behaviour to the loaner repository: following changes, loading
 * pages and exporting each pass a repository function to the base class. A reported change comes
 * back as a LoadLoaner event, so refreshes and the user's paging take the same path.
 */
#include "features/loaners/blocs/loaner_bloc.h"

using namespace Qt::StringLiterals;

namespace corvalind {

LoanerBloc::LoanerBloc(std::shared_ptr<LoanerRepository> loaners)
    : RecordListBloc({.plural = u"Leihgeräte"_s,
                      .loadLog = u"Fehler beim Laden der Leihgeräte "_s,
                      .exportLog = u"Fehler beim Exportieren der Leihgeräte "_s})
    , m_loaners(std::move(loaners))
{
    on(&LoanerBloc::onSubscribe);
    on(&LoanerBloc::onLoad);
    on(&LoanerBloc::onExport);
}

void LoanerBloc::onSubscribe(const loaner_list::LoanerSubscribe &)
{
    // The refresh repeats the current turn with the current query, so the search is kept.
    follow(
        m_loaners->loaner(), [loaners = m_loaners] { loaners->cancelSubscription(); },
        [this] { add(loaner_list::LoadLoaner{.turn = PageTurn::again, .query = state().query}); });
}

QCoro::Task<> LoanerBloc::onLoad(loaner_list::LoadLoaner event)
{
    // The captured shared pointer keeps the repository alive while the load is suspended. An empty
    // query takes the plain listing, any other text the search.
    Fetch fetch = [loaners = m_loaners](PageStart start, QString query, NoListFilter) {
        if (query.isEmpty())
            return loaners->listLoaners(std::move(start));
        return loaners->queryLoaners(std::move(query), std::move(start));
    };
    LoadRequest request{.offset = event.offset, .turn = event.turn, .query = event.query};
    co_await load(std::move(request), std::move(fetch));
}

QCoro::Task<> LoanerBloc::onExport(loaner_list::ExportCsvLoaner)
{
    ExportRows rows = [loaners = m_loaners] { return loaners->generateCsvRows(); };
    co_await exportCsv(std::move(rows));
}

} // namespace corvalind
