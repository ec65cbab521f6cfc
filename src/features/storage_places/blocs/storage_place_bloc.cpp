/*
 * Connects the list of storage places to its repository. Following changes, loading pages and
 * exporting run through the calls inherited from RecordListBloc; the handlers here only supply the
 * functions that reach the repository. Those functions hold their own shared pointer to it, so it
 * stays alive as long as they do.
 */
#include "features/storage_places/blocs/storage_place_bloc.h"

using namespace Qt::StringLiterals;

namespace corvalind {

StoragePlaceBloc::StoragePlaceBloc(std::shared_ptr<StoragePlaceRepository> places)
    : RecordListBloc({.plural = u"Lagerfächer"_s,
                      .loadLog = u"Fehler beim Laden der Lagerfächer "_s,
                      .exportLog = u"Fehler beim Exportieren der Lagerfächer "_s})
    , m_places(std::move(places))
{
    on(&StoragePlaceBloc::onSubscribe);
    on(&StoragePlaceBloc::onLoad);
    on(&StoragePlaceBloc::onExport);
}

void StoragePlaceBloc::onSubscribe(const storage_place_list::StoragePlaceSubscribe &)
{
    // A change reloads the page shown with the current search; the filter is left out, which keeps
    // it.
    follow(
        m_places->storagePlace(), [places = m_places] { places->cancelSubscription(); },
        [this] { add(storage_place_list::LoadStoragePlace{.turn = PageTurn::again, .query = state().query}); });
}

QCoro::Task<> StoragePlaceBloc::onLoad(storage_place_list::LoadStoragePlace event)
{
    Fetch fetch = [places = m_places](PageStart start, QString query, StoragePlaceListFilter filter) {
        // The plain listing serves only an empty search without restrictions. An empty search with
        // `onlyFree` set already goes to the query below, which takes the options.
        if (query.isEmpty() && !filter.onlyFree && !filter.group)
            return places->listStoragePlaces(filter.branchId, std::move(start), filter.showAllBranches);
        StoragePlaceQueryOptions options;
        options.start = std::move(start);
        options.showOnlyFree = filter.onlyFree;
        options.specificGroup = filter.group;
        return places->queryStoragePlaces(std::move(query), filter.branchId, filter.showAllBranches,
                                          std::move(options));
    };
    LoadRequest request{.offset = event.offset, .turn = event.turn, .query = event.query, .filter = event.filter};
    co_await load(std::move(request), std::move(fetch));
}

QCoro::Task<> StoragePlaceBloc::onExport(storage_place_list::ExportCsvStoragePlace)
{
    ExportRows rows = [places = m_places] { return places->generateCsvRows(); };
    co_await exportCsv(std::move(rows));
}

} // namespace corvalind
