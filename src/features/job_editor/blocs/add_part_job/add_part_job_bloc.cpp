#include "features/job_editor/blocs/add_part_job/add_part_job_bloc.h"

#include "features/shell/blocs/caught_failure.h"
#include "repositories/common/user_message.h"

#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace corvalind {
namespace {

enum class Load { query };

// The handler's German sentence, with the user-facing reason in brackets when the failure gave one; the
// failure's raw detail stays in the log.
QString failureText(const QString &sentence, const std::optional<QString> &reason)
{
    return reason ? sentence + u" ("_s + *reason + u")"_s : sentence;
}

QString notLoadedText(qint64 missing)
{
    const bool one = missing == 1;
    return QString::number(missing) + u" Produkt"_s + (one ? u""_s : u"e"_s) + u" konnte"_s + (one ? u""_s : u"n"_s) +
        u" nicht geladen werden"_s;
}

QString alreadyListedText(const IndividualPart &piece)
{
    return u"Das Teil mit der ID "_s + piece.shortCode + u" ist bereits in diesem Auftrag vermerkt"_s;
}

bool sameListedPiece(const PieceOfPart &entry, const QString &idOrCode)
{
    return entry.piece.id == idOrCode || (!entry.piece.shortCode.isEmpty() && entry.piece.shortCode == idOrCode);
}

const PieceOfPart *listedIn(const PiecesOfParts &pieces, const QString &idOrCode)
{
    const auto found = std::find_if(pieces.cbegin(), pieces.cend(),
                                    [&idOrCode](const PieceOfPart &entry) { return sameListedPiece(entry, idOrCode); });
    return found != pieces.cend() ? &*found : nullptr;
}

QCoro::Task<> pause(std::chrono::milliseconds duration)
{
    if (duration.count() <= 0)
        co_return;
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(duration);
    co_await timer;
}

} // namespace

AddPartJobState AddPartJobState::copyWith(AddPartJobStatus next, const Changes &changes) const
{
    AddPartJobState copy = *this;
    copy.status = next;
    if (changes.individualPartsMap)
        copy.individualPartsMap = *changes.individualPartsMap;
    if (changes.queryResults)
        copy.queryResults = *changes.queryResults;
    if (changes.lastPart)
        copy.lastPart = changes.lastPart;
    if (changes.message)
        copy.message = changes.message;
    if (changes.storedRead)
        copy.storedRead = *changes.storedRead;
    return copy;
}

AddPartJobState AddPartJobState::copyWith(AddPartJobStatus next) const { return copyWith(next, Changes{}); }

QStringList AddPartJobState::pieceIds() const
{
    QStringList ids;
    for (const PieceOfPart &entry : individualPartsMap)
        ids << entry.piece.id;
    return ids;
}

std::optional<IndividualPart> AddPartJobState::listedPiece(const QString &idOrCode) const
{
    const auto found = listedIn(individualPartsMap, idOrCode);
    return found ? std::optional(found->piece) : std::nullopt;
}

AddPartJobBloc::AddPartJobBloc(std::optional<QString> deviceId, std::shared_ptr<PartRepository> parts,
                               std::chrono::milliseconds queryPause)
    : Bloc(AddPartJobState{.deviceId = std::move(deviceId)})
    , m_parts(std::move(parts))
    , m_queryPause(queryPause)
{
    on(&AddPartJobBloc::onLoadInitialParts);
    on(&AddPartJobBloc::onReloadStoredParts);
    on(&AddPartJobBloc::onQueryParts);
    on(&AddPartJobBloc::onClearQuery);
    on(&AddPartJobBloc::onAddPartByEnteredId);
    on(&AddPartJobBloc::onAddPartBySearchedPart);
    on(&AddPartJobBloc::onRemovePartFromList);
    on(&AddPartJobBloc::onRemoveLastPartFromList);
}

QCoro::Task<> AddPartJobBloc::onLoadInitialParts(add_part_job::LoadInitialParts event)
{
    m_storedIds = event.ids;
    co_await loadStoredPieces();
}

QCoro::Task<> AddPartJobBloc::onReloadStoredParts(add_part_job::ReloadStoredParts) { co_await loadStoredPieces(); }

QCoro::Task<> AddPartJobBloc::loadStoredPieces()
{
    const QStringList ids = m_storedIds;
    emitState(state().copyWith(AddPartJobStatus::loading));
    try {
        // The job's own pieces are used, of course: no availability check here.
        const PieceLookup lookup = co_await m_parts->mapIndividualPartsToPartsById(ids, false);
        m_storedPieces = lookup.pieces;
        PiecesOfParts pieces = lookup.pieces;
        for (const PieceOfPart &listed : state().individualPartsMap) {
            if (!listedIn(pieces, listed.piece.id))
                pieces << listed;
        }
        const StoredPiecesRead read = lookup.unread.isEmpty() ? StoredPiecesRead::done : StoredPiecesRead::failed;
        if (lookup.failed == 0) {
            emitState(state().copyWith(AddPartJobStatus::loaded, {.individualPartsMap = pieces, .storedRead = read}));
        } else {
            emitState(state().copyWith(
                AddPartJobStatus::error,
                {.individualPartsMap = pieces, .message = notLoadedText(lookup.failed), .storedRead = read}));
        }
    } catch (...) {
        const std::optional<QString> reason = caughtUserMessage(u"Fehler beim Initial Laden von Teilen "_s);
        emitState(
            state().copyWith(AddPartJobStatus::error,
                             {.message = failureText(u"Beim Laden der Produkte ist ein Fehler aufgetreten"_s, reason),
                              .storedRead = StoredPiecesRead::failed}));
    }
}

QCoro::Task<> AddPartJobBloc::onQueryParts(add_part_job::QueryParts event)
{
    const QString text = event.text;
    const LoadTicket ticket = beginLoad(Load::query);
    // Every keystroke sends a search; only the one typing stops at reaches the backend.
    co_await pause(m_queryPause);
    if (!isLatest(ticket))
        co_return;
    emitState(state().copyWith(AddPartJobStatus::loading));
    try {
        const RecordPage<Part> page = co_await m_parts->queryParts(text);
        if (!isLatest(ticket))
            co_return;
        emitState(state().copyWith(AddPartJobStatus::loaded, {.queryResults = page.second}));
    } catch (...) {
        const std::optional<QString> reason = caughtUserMessage(u"Fehler beim Suchen von Teilen "_s);
        if (isLatest(ticket)) {
            emitState(state().copyWith(
                AddPartJobStatus::error,
                {.message = failureText(u"Beim Suchen der Produkte ist ein Fehler aufgetreten"_s, reason)}));
        }
    }
}

// What an earlier search found must not stand under the empty field of a new one, where a single click would
// book it to the job.
void AddPartJobBloc::onClearQuery(const add_part_job::ClearQuery &)
{
    emitState(state().copyWith(state().status, {.queryResults = QList<Part>{}}));
}

QCoro::Task<> AddPartJobBloc::onAddPartByEnteredId(add_part_job::AddPartByEnteredId event)
{
    const QString text = event.text.trimmed();
    if (text.isEmpty())
        co_return;
    // Emitted first also for a refusal, so that scanning the same listed piece again is reported again.
    emitState(state().copyWith(AddPartJobStatus::loading));
    // Asked before the look-up: a piece of this job is used and would be refused as unavailable.
    if (const std::optional<IndividualPart> listed = state().listedPiece(text)) {
        refuseListed(*listed);
        co_return;
    }
    // A piece the job stores, taken off the list and entered again, belongs to this job all the same.
    if (const PieceOfPart *stored = listedIn(m_storedPieces, text)) {
        addFound(*stored);
        co_return;
    }
    try {
        const QStringList ids = {text};
        const PieceLookup lookup = co_await m_parts->mapIndividualPartsToPartsById(ids, true);
        if (lookup.pieces.isEmpty())
            throw UserMessage(u"das Produkt mit der ID "_s + text + u" konnte nicht gefunden werden"_s);
        addFound(lookup.pieces.first());
    } catch (...) {
        const std::optional<QString> reason = caughtUserMessage(u"Fehler beim hinzufügen von Teilen "_s);
        emitState(state().copyWith(
            AddPartJobStatus::error,
            {.message = failureText(u"Beim Hinzufügen des Produktes ist ein Fehler aufgetreten"_s, reason)}));
    }
}

QCoro::Task<> AddPartJobBloc::onAddPartBySearchedPart(add_part_job::AddPartBySearchedPart event)
{
    const Part part = event.part;
    // The pieces of this product already listed are still in stock until the job is saved: the page must
    // reach one piece beyond them.
    const auto listedOfPart = std::count_if(state().individualPartsMap.cbegin(), state().individualPartsMap.cend(),
                                            [&part](const PieceOfPart &entry) { return entry.part.id == part.id; });
    emitState(state().copyWith(AddPartJobStatus::loading));
    try {
        const IndividualPartQueryOptions inStock{.count = int(listedOfPart) + 1, .used = false};
        const IndividualPartPage page = co_await m_parts->listIndividualParts(part.id, inStock);
        std::optional<IndividualPart> firstListed;
        for (const IndividualPart &piece : page.pieces) {
            if (const std::optional<IndividualPart> listed = state().listedPiece(piece.id)) {
                firstListed = firstListed.value_or(*listed);
                continue;
            }
            addFound(PieceOfPart{piece, part});
            co_return;
        }
        // A service has its one piece, which it never uses up: it is simply listed already.
        if (firstListed && part.service) {
            refuseListed(*firstListed);
            co_return;
        }
        throw UserMessage(u"Es konnte kein unbenutztes Produkt gefunden werden"_s);
    } catch (...) {
        const std::optional<QString> reason = caughtUserMessage(u"Fehler beim hinzufügen von gesuchten Teilen "_s);
        emitState(state().copyWith(
            AddPartJobStatus::error,
            {.message = failureText(u"Beim Hinzufügen des ausgewählten Produktes ist ein Fehler aufgetreten"_s,
                                    reason)}));
    }
}

void AddPartJobBloc::addFound(const PieceOfPart &found)
{
    // Read again at the moment of adding: another add may have listed the same piece meanwhile.
    if (const std::optional<IndividualPart> listed = state().listedPiece(found.piece.id)) {
        refuseListed(*listed);
        return;
    }
    PiecesOfParts pieces = state().individualPartsMap;
    pieces << found;
    const AddPartJobStatus next = fitsDevice(found.part) ? AddPartJobStatus::loaded : AddPartJobStatus::deviceError;
    emitState(state().copyWith(next, {.individualPartsMap = pieces, .lastPart = found.piece}));
}

void AddPartJobBloc::refuseListed(const IndividualPart &piece)
{
    // The list and the piece added last stay: declining a device question now must not take an older piece.
    emitState(state().copyWith(AddPartJobStatus::error, {.message = alreadyListedText(piece)}));
}

bool AddPartJobBloc::fitsDevice(const Part &part) const
{
    if (part.devices.isEmpty())
        return true;
    return state().deviceId && part.devices.contains(*state().deviceId);
}

void AddPartJobBloc::onRemovePartFromList(const add_part_job::RemovePartFromList &event)
{
    PiecesOfParts pieces = state().individualPartsMap;
    pieces.removeIf([&event](const PieceOfPart &entry) { return entry.piece.id == event.piece.id; });
    emitState(state().copyWith(AddPartJobStatus::loaded, {.individualPartsMap = pieces}));
}

void AddPartJobBloc::onRemoveLastPartFromList(const add_part_job::RemoveLastPartFromList &)
{
    if (const std::optional<IndividualPart> last = state().lastPart)
        add(add_part_job::RemovePartFromList{*last});
}

} // namespace corvalind
