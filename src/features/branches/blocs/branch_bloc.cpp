/*
 * Feeds the branch list from the repository: subscribing follows branch changes, and each reported
 * change queues a load that repeats the shown page with the current search, so an update doesn't
 * throw the user back to the first page.
 */
#include "features/branches/blocs/branch_bloc.h"

using namespace Qt::StringLiterals;

namespace corvalind {

BranchBloc::BranchBloc(std::shared_ptr<AppwriteBranchRepository> branches)
    : RecordListBloc({.plural = u"Filialen"_s,
                      .loadLog = u"Fehler beim Laden der Filialen "_s,
                      .exportLog = u"Fehler beim Exportieren der Filialen "_s})
    , m_branches(std::move(branches))
{
    on(&BranchBloc::onSubscribe);
    on(&BranchBloc::onLoad);
}

void BranchBloc::onSubscribe(const branch_list::BranchSubscribe &)
{
    follow(
        m_branches->branch(), [branches = m_branches] { branches->cancelSubscription(); },
        [this] { add(branch_list::LoadBranch{.turn = PageTurn::again, .query = state().query}); });
}

QCoro::Task<> BranchBloc::onLoad(branch_list::LoadBranch event)
{
    // A query of only spaces lists the branches without a search; any other goes on untrimmed. The
    // lambda holds the repository itself, so it needs nothing from this object.
    Fetch fetch = [branches = m_branches](PageStart start, QString query, NoListFilter) {
        if (query.trimmed().isEmpty())
            return branches->listBranchs(std::move(start));
        return branches->queryBranchs(std::move(query), std::move(start));
    };
    LoadRequest request{.offset = event.offset, .turn = event.turn, .query = event.query};
    co_await load(std::move(request), std::move(fetch));
}

} // namespace corvalind
