#pragma once

#include "bloc/bloc.h"
#include "features/shell/blocs/caught_failure.h"
#include "features/shell/blocs/record_list/record_list_state.h"
#include "repositories/common/record_page.h"
#include "repositories/common/record_stream.h"

#include <QString>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>

namespace corvalind {

// The state holder every record list shares: page loads with the offset rule, the newest answer wins, the
// export of the whole collection, and a reload of the page shown for every realtime message. A family's
// list derives from it, registers its event handlers and hands each load the way to fetch a page.
template <typename Event, typename Record, typename Filter = NoListFilter>
class RecordListBloc : public Bloc<Event, RecordListState<Record, Filter>>
{
public:
    using State = RecordListState<Record, Filter>;
    using Page = RecordPage<Record>;
    // One page of the family: at the start, for the search (empty: no search) and the filter.
    using Fetch = std::function<QCoro::Task<Page>(PageStart start, QString query, Filter filter)>;
    using ExportRows = std::function<QCoro::Task<CsvRows>()>;

    // The family's words for the log and the German failure texts.
    struct Texts
    {
        QString plural; // "Kunden"
        QString loadLog; // "Fehler beim Laden der Kunden "
        QString exportLog; // "Fehler beim Exportieren der Kunden "
    };

    // What a load asks for; absent fields keep what the list shows (the offset: the first page). A turn
    // counts before the offset.
    struct LoadRequest
    {
        std::optional<int> offset{};
        std::optional<PageTurn> turn{};
        std::optional<QString> query{};
        std::optional<Filter> filter{};
    };

protected:
    explicit RecordListBloc(Texts texts)
        : Bloc<Event, State>(State{})
        , m_texts(std::move(texts))
    { }

    QCoro::Task<> load(LoadRequest request, Fetch fetch)
    {
        const LoadTicket ticket = this->beginLoad();
        const QString query = resolveListQuery(request.query, this->state().query);
        const Filter filter = request.filter.value_or(this->state().filter);
        const PageTarget target = pageTargetOf(request.turn, request.offset, shownPageOf(this->state()));
        State loading;
        loading.status = RecordListStatus::loading;
        loading.totalDocumentCount = this->state().totalDocumentCount;
        loading.offset = this->state().offset;
        loading.paging = this->state().paging;
        loading.query = this->state().query;
        loading.filter = filter;
        this->emitState(std::move(loading));
        try {
            PageReader<Record> read = [fetch = std::move(fetch), query, filter](PageStart start) {
                return fetch(std::move(start), query, filter);
            };
            ListedPage<Record> page = co_await readListPage(target, read);
            if (!this->isLatest(ticket))
                co_return;
            State loaded;
            loaded.status = RecordListStatus::loaded;
            loaded.data = std::move(page.records);
            loaded.totalDocumentCount = page.total;
            loaded.offset = page.offset;
            loaded.paging = page.paging;
            loaded.query = query;
            loaded.filter = filter;
            this->emitState(std::move(loaded));
            const std::optional<ListPaging> counted = co_await pagingPastCount(page.paging, page.countOpen, read);
            if (counted && this->isLatest(ticket)) {
                State more = this->state();
                more.paging = *counted;
                this->emitState(std::move(more));
            }
        } catch (...) {
            const std::optional<QString> text = caughtUserMessage(m_texts.loadLog);
            if (!this->isLatest(ticket))
                co_return;
            // Nothing of the page stays: the next request starts on the first page without a search.
            State failed;
            failed.status = RecordListStatus::error;
            failed.data = std::nullopt;
            failed.totalDocumentCount = std::nullopt;
            failed.offset = std::nullopt;
            failed.query = std::nullopt;
            failed.filter = filter;
            failed.message = text.value_or(record_list_texts::loadFailed(m_texts.plural));
            this->emitState(std::move(failed));
        }
    }

    // Exports the whole collection, whatever search the page shows.
    QCoro::Task<> exportCsv(ExportRows rows)
    {
        this->emitState(this->state().copyWith(RecordListStatus::loading));
        try {
            CsvRows csv = co_await rows();
            this->emitState(this->state().copyWith(RecordListStatus::csvSuccess, std::move(csv)));
        } catch (...) {
            const std::optional<QString> text = caughtUserMessage(m_texts.exportLog);
            this->emitState(this->state().copyWith(RecordListStatus::error, std::nullopt,
                                                   record_list_texts::exportFailed(text.value_or(
                                                       QStringLiteral("Die Daten konnten nicht gelesen werden")))));
        }
    }

    // Follows the family's realtime stream until the list closes; every message, readable or not, runs
    // `reload`. A second subscription is ignored.
    template <typename Stream>
    void follow(Stream *stream, std::function<void()> cancel, std::function<void()> reload)
    {
        if (m_following)
            return;
        m_following = true;
        this->registerCloseable(std::move(cancel));
        this->listenUntilClose(static_cast<RecordStreamBase *>(stream), &RecordStreamBase::changed, std::move(reload));
    }

private:
    Texts m_texts;
    bool m_following = false;
};

} // namespace corvalind
