#pragma once

#include "features/shell/blocs/record_list/record_list_bloc.h"

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <variant>

namespace corvalind {

// The events of a catalogue list: a list searched by text only, with no filter of its own.
namespace catalogue_list {
// Follows the catalogue's realtime changes until the list closes.
struct Subscribe
{ };
// A page: a turn from the page shown, else the offset (absent: the first page); absent query keeps the page's
// search.
struct Load
{
    std::optional<int> offset{};
    std::optional<PageTurn> turn{};
    std::optional<QString> query{};
};
struct ExportCsv
{ };
} // namespace catalogue_list

using CatalogueListEvent = std::variant<catalogue_list::Subscribe, catalogue_list::Load, catalogue_list::ExportCsv>;

// The list of a catalogue kept by `Repository` (conditions, statuses, faults): pages for a search, the
// export of the whole catalogue and a reload of the page shown on every realtime change. A family gives
// the way to its realtime stream and to one page.
template <typename Record, typename Repository>
class CatalogueListBloc : public RecordListBloc<CatalogueListEvent, Record>
{
    using Base = RecordListBloc<CatalogueListEvent, Record>;

public:
    using Page = typename Base::Page;
    // The repository's realtime stream of the catalogue.
    using StreamOf = std::function<RecordStreamBase *(Repository &)>;
    // One page at the start for the search (empty: the whole catalogue).
    using PageOf = std::function<QCoro::Task<Page>(Repository &, PageStart start, QString query)>;

    const std::shared_ptr<Repository> &repository() const { return m_repository; }

protected:
    // `plural` names the catalogue in the failure texts and the log ("Zustände").
    CatalogueListBloc(const QString &plural, std::shared_ptr<Repository> repository, StreamOf streamOf, PageOf pageOf)
        : Base({.plural = plural,
                .loadLog = QStringLiteral("Fehler beim Laden der %1 ").arg(plural),
                .exportLog = QStringLiteral("Fehler beim Exportieren der %1 ").arg(plural)})
        , m_repository(std::move(repository))
        , m_streamOf(std::move(streamOf))
        , m_pageOf(std::move(pageOf))
    {
        this->on(&CatalogueListBloc::onSubscribe);
        this->on(&CatalogueListBloc::onLoad);
        this->on(&CatalogueListBloc::onExport);
    }

private:
    void onSubscribe(const catalogue_list::Subscribe &)
    {
        this->follow(
            m_streamOf(*m_repository), [repository = m_repository] { repository->cancelSubscription(); },
            [this] { this->add(catalogue_list::Load{.turn = PageTurn::again, .query = this->state().query}); });
    }

    QCoro::Task<> onLoad(catalogue_list::Load event)
    {
        typename Base::Fetch fetch = [repository = m_repository, pageOf = m_pageOf](PageStart start, QString query,
                                                                                    NoListFilter) {
            return pageOf(*repository, std::move(start), std::move(query));
        };
        // A named request: a braced temporary inside the awaited call is destroyed twice by our compiler.
        typename Base::LoadRequest request{.offset = event.offset, .turn = event.turn, .query = event.query};
        co_await this->load(std::move(request), std::move(fetch));
    }

    QCoro::Task<> onExport(catalogue_list::ExportCsv)
    {
        typename Base::ExportRows rows = [repository = m_repository] { return repository->generateCsvRows(); };
        co_await this->exportCsv(std::move(rows));
    }

    std::shared_ptr<Repository> m_repository;
    StreamOf m_streamOf;
    PageOf m_pageOf;
};

} // namespace corvalind
