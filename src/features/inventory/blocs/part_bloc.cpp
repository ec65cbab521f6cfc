/*
 * Drives the list of parts: tax rates, paged searches, visibility, lookups from a delivery note
 * and CSV exports. Loading the tax rates queues the first page, and realtime messages or a
 * visibility change queue a reload of the page shown. Most handlers emit a loading state, await
 * the repository and end in a result or in fail. States are copied from the current one, so the
 * records stay available during loading and after an error. Overlapping page loads are told apart
 * by tickets, and only the latest may publish.
 */
#include "features/inventory/blocs/part_bloc.h"

#include "features/shell/blocs/caught_failure.h"
#include "features/shell/blocs/record_list/record_list_state.h"
#include "repositories/common/record_stream.h"

using namespace Qt::StringLiterals;

namespace corvalind {

QString part_list_texts::toggleFailed(bool wasHidden, const QString &reason)
{
    // Names the direction that was attempted: a part that was hidden gives "Fehler beim einblenden
    // (...)", a visible one "ausblenden".
    return u"Fehler beim "_s + (wasHidden ? u"ein"_s : u"aus"_s) + u"blenden ("_s + reason + u")"_s;
}

PartBloc::PartBloc(std::shared_ptr<DeviceRepository> devices, std::shared_ptr<PartRepository> parts)
    : Bloc(PartState{})
    , m_devices(std::move(devices))
    , m_parts(std::move(parts))
{
    on(&PartBloc::onLoadTaxes);
    on(&PartBloc::onSubscribe);
    on(&PartBloc::onLoad);
    on(&PartBloc::onToggle);
    on(&PartBloc::onOpenDeliveryNote);
    on(&PartBloc::onExportParts);
    on(&PartBloc::onExportInventory);
}

// Changes the status alone; records, filters, query and tax rates are carried over, so handlers
// set only what is new.
PartState PartBloc::with(PartStatus status) const
{
    PartState next = state();
    next.status = status;
    return next;
}

void PartBloc::fail(const QString &message)
{
    PartState failed = with(PartStatus::error);
    failed.message = message;
    emitState(std::move(failed));
}

QCoro::Task<> PartBloc::onLoadTaxes(part_list::LoadTaxes)
{
    emitState(with(PartStatus::loading));
    try {
        RecordPage<Tax> taxes = co_await m_parts->listTaxRates();
        PartState loaded = with(PartStatus::loaded);
        loaded.taxes = std::move(taxes.second);
        emitState(std::move(loaded));
        // Queued only once the rates are in the state, because onLoad takes them from there into
        // its query options.
        add(part_list::LoadPart{});
    } catch (...) {
        const std::optional<QString> text = caughtUserMessage(u"Fehler beim Laden der Taxes "_s);
        fail(text ? part_list_texts::kTaxesFailed + u" ("_s + *text + u")"_s : part_list_texts::kTaxesFailed);
    }
}

void PartBloc::onSubscribe(const part_list::PartSubscribe &)
{
    // A second subscription would add another listener, and each message would then reload the
    // page twice.
    if (m_following)
        return;
    m_following = true;
    // Captures the repository and not this bloc, so the closer does not depend on the bloc's
    // members. The stream below is opened with the tax rates in the state at this moment, so they
    // need to be loaded first.
    registerCloseable([parts = m_parts] { parts->cancelSubscription(); });
    // Every message reloads the page shown, whatever it carries.
    listenUntilClose(static_cast<RecordStreamBase *>(m_parts->part(state().taxes)), &RecordStreamBase::changed,
                     [this] { add(part_list::LoadPart{.turn = PageTurn::again, .query = state().query}); });
}

QCoro::Task<> PartBloc::onLoad(part_list::LoadPart event)
{
    // Taken before the first wait, so a load that starts later makes this ticket outdated.
    const LoadTicket ticket = beginLoad();
    const QString query = resolveListQuery(event.query, state().query);
    PartState loading = with(PartStatus::loading);
    // A filter absent from the event keeps its current value. Both are emitted with the loading
    // state, which is why the loaded state below no longer sets them; the query is stored only on
    // success.
    loading.showOnlyAvailable = event.showOnlyAvailable.value_or(state().showOnlyAvailable);
    loading.showHidden = event.showHidden.value_or(state().showHidden);
    emitState(loading);
    const PageTarget target = pageTargetOf(event.turn, event.offset, shownPageOf(state()));
    PartQueryOptions options{
        .onlyAvailable = loading.showOnlyAvailable, .showHidden = loading.showHidden, .taxes = loading.taxes};
    try {
        // Holds the repository, query and options by value because it is used again after the
        // first page has arrived. Each call copies the options and changes only the start, so
        // calls do not affect one another.
        PageReader<Part> read = [parts = m_parts, query, options](PageStart start) {
            PartQueryOptions at = options;
            at.start = std::move(start);
            return parts->queryParts(query, std::move(at));
        };
        ListedPage<Part> page = co_await readListPage(target, read);
        // A slower answer to an earlier search never replaces the newer one.
        if (!isLatest(ticket))
            co_return;
        PartState loaded = with(PartStatus::loaded);
        loaded.data = std::move(page.records);
        loaded.totalDocumentCount = page.total;
        loaded.offset = page.offset;
        loaded.paging = page.paging;
        loaded.query = query;
        emitState(std::move(loaded));
        // The page is already visible while this second step extends the paging, so a slow count
        // does not delay the records.
        const std::optional<ListPaging> counted = co_await pagingPastCount(page.paging, page.countOpen, read);
        if (counted && isLatest(ticket)) {
            // Starts from the current state and not from the one emitted above, as other events
            // may have changed it during the wait. The ticket is tested again for the same reason.
            PartState more = state();
            more.paging = *counted;
            emitState(std::move(more));
        }
    } catch (...) {
        // Called before the ticket test, so the failure of an outdated load is still passed
        // through here, but it is not shown over the newer result.
        const std::optional<QString> text = caughtUserMessage(u"Fehler beim Laden der Teile "_s);
        if (isLatest(ticket))
            fail(text.value_or(part_list_texts::kLoadFailed));
    }
}

QCoro::Task<> PartBloc::onToggle(part_list::ToggleVisibility event)
{
    emitState(with(PartStatus::loading));
    const bool wasHidden = event.part.hidden;
    // Only the hidden flag differs in the copy; the event's part keeps its old value.
    Part toggled = event.part.copyWith({.hidden = !wasHidden});
    try {
        co_await m_parts->editPart(std::move(toggled));
        // The page reloads itself: waiting for the realtime message would leave it loading for good when the
        // channel is down.
        add(part_list::LoadPart{.turn = PageTurn::again, .query = state().query});
    } catch (...) {
        const std::optional<QString> text = caughtUserMessage(u"Fehler beim Umschalten der Visibility "_s);
        fail(part_list_texts::toggleFailed(wasHidden, text.value_or(record_list_texts::kUnknownFailure)));
    }
}

QCoro::Task<> PartBloc::onOpenDeliveryNote(part_list::OpenDeliveryNote event)
{
    // Without a piece id there is nothing to look up, so the note opens by its number at once,
    // with no loading state. The piece id is cleared, since the copied state may still hold one
    // from an earlier opening.
    if (!event.individualPartId) {
        PartState open = with(PartStatus::openDeliveryNote);
        open.deliveryNoteNumber = event.deliveryNoteNumber;
        open.individualPartId = std::nullopt;
        emitState(std::move(open));
        co_return;
    }
    emitState(with(PartStatus::loading));
    try {
        const QStringList ids{*event.individualPartId};
        const PieceLookup found = co_await m_parts->mapIndividualPartsToPartsById(ids);
        // An unknown id comes back as an empty result and not as an exception, so it is tested
        // here; it also guards first() below.
        if (found.pieces.isEmpty()) {
            fail(part_list_texts::kPieceNotFound);
            co_return;
        }
        PartState open = with(PartStatus::openPart);
        open.individualPartId = event.individualPartId;
        open.partToOpen = found.pieces.first().part;
        emitState(std::move(open));
    } catch (...) {
        fail(caughtUserMessage(u"Fehler beim Suchen des Teils "_s).value_or(part_list_texts::kPieceNotFound));
    }
}

QCoro::Task<> PartBloc::onExportParts(part_list::ExportCsvPart)
{
    emitState(with(PartStatus::loading));
    try {
        InventoryCsvTables tables = co_await m_parts->generateCsvRows();
        PartState done = with(PartStatus::csvSuccess);
        // The parts export delivers two tables under csvSuccess, the inventory export below only
        // one, so readers of csvData must go by its length.
        done.csvData = QList<CsvRows>{std::move(tables.first), std::move(tables.second)};
        emitState(std::move(done));
    } catch (...) {
        const std::optional<QString> text = caughtUserMessage(u"Fehler beim Exportieren der Produkte "_s);
        fail(record_list_texts::exportFailed(text.value_or(record_list_texts::kUnknownFailure)));
    }
}

QCoro::Task<> PartBloc::onExportInventory(part_list::ExportCsvInventory)
{
    emitState(with(PartStatus::loading));
    try {
        CsvRows sheet = co_await m_parts->generateInventoryCsvRows();
        PartState done = with(PartStatus::csvSuccess);
        done.csvData = QList<CsvRows>{std::move(sheet)};
        emitState(std::move(done));
    } catch (...) {
        // As in the parts export, a failure without a text for the user falls back to the general
        // one, and the records stay in the state.
        const std::optional<QString> text = caughtUserMessage(u"Fehler beim generieren der Inventur CSV "_s);
        fail(record_list_texts::exportFailed(text.value_or(record_list_texts::kUnknownFailure)));
    }
}

} // namespace corvalind
