/*
 * Drives the details page of one product or one delivery by turning queued events into new states.
 * Handlers that call a repository first emit a busy state, wait, and then build the result on the
 * state current at that moment, so what other events stored meanwhile is kept. Initialisation
 * settles the delivery note number and the tax rates, then queues the piece list, and loading that
 * list may in turn queue the product's devices. Overlapping list loads are sorted out by a ticket,
 * and failures end in an error state that keeps the data shown.
 */
#include "features/inventory/blocs/part_details_bloc.h"

#include "core/utils/file_output.h"
#include "core/utils/sku.h"
#include "features/shell/blocs/caught_failure.h"
#include "features/shell/blocs/record_list/record_list_state.h"
#include "repositories/common/user_message.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace corvalind {

// The opening has to end with an open parenthesis, as the closing one is added here: "Fehler beim
// Laden der Geräte (" with the reason "Timeout" becomes "Fehler beim Laden der Geräte (Timeout)".
// Without a reason the general text for an unknown failure fills the gap.
QString part_details_texts::failed(const QString &opening, const std::optional<QString> &reason)
{
    return opening + reason.value_or(record_list_texts::kUnknownFailure) + u")"_s;
}

PartDetailsBloc::PartDetailsBloc(std::shared_ptr<DeviceRepository> devices, std::shared_ptr<PartRepository> parts,
                                 PartDetailsSetup setup, PrintPartLabels printLabels)
    : Bloc(PartDetailsState{.taxes = std::move(setup.taxes),
                            .part = std::move(setup.part),
                            .delivery = setup.delivery,
                            .deliveryNoteNumber = std::move(setup.deliveryNoteNumber),
                            .individualPartId = std::move(setup.individualPartId)})
    , m_devices(std::move(devices))
    , m_parts(std::move(parts))
    , m_printLabels(std::move(printLabels))
{
    // One registration stands here per alternative of PartDetailsEvent, so a new event type needs
    // a line here as well as its place in the variant.
    on(&PartDetailsBloc::onInitialized);
    on(&PartDetailsBloc::onLoad);
    on(&PartDetailsBloc::onSwitchArchive);
    on(&PartDetailsBloc::onLoadDevices);
    on(&PartDetailsBloc::onDownload);
    on(&PartDetailsBloc::onLabels);
    on(&PartDetailsBloc::onEdit);
    on(&PartDetailsBloc::onDeletePiece);
    on(&PartDetailsBloc::onDeletePart);
}

// Copies the present state under a new status, which keeps pieces, paging and product on display
// while work runs. The document path and the override flag are reset because they belong to a
// single result: left in place, a finished label file would show up again in the next state. The
// message text is carried over.
PartDetailsState PartDetailsBloc::with(PartDetailsStatus status) const
{
    PartDetailsState next = state();
    next.status = status;
    next.messageOverride = false;
    next.documentFile = std::nullopt;
    return next;
}

// The callers are catch blocks and must stay so: the exception is not passed in, so
// caughtUserMessage has just the log text and the exception being handled to work from.
void PartDetailsBloc::fail(const QString &log, const QString &opening)
{
    PartDetailsState failed = with(PartDetailsStatus::error);
    failed.message = part_details_texts::failed(opening, caughtUserMessage(log));
    failed.messageOverride = true;
    emitState(std::move(failed));
}

QCoro::Task<> PartDetailsBloc::onInitialized(part_details::InitializedDeliveryNote)
{
    emitState(with(PartDetailsStatus::loading));
    QString number = state().deliveryNoteNumber.value_or(QString());
    // A piece id outranks the number given at construction: the note is looked up through the
    // piece and replaces it.
    if (const std::optional<QString> piece = state().individualPartId) {
        try {
            number = co_await m_parts->getDeliveryNoteNumberFromIndividualPartId(*piece);
        } catch (...) {
            // The page closes on this failure: the delivery cannot be shown.
            fail(u"Fehler beim Laden der Lieferschein-Nummer "_s, u"Fehler beim Laden der Lieferschein-Nummer ("_s);
            co_return;
        }
    }
    QList<Tax> taxes = state().taxes;
    if (taxes.isEmpty()) {
        try {
            RecordPage<Tax> listed = co_await m_parts->listTaxRates();
            taxes = std::move(listed.second);
        } catch (...) {
            // Missing tax rates do not stop the page: the returned text is dropped, the list stays
            // empty and initialisation goes on.
            caughtUserMessage(u"Fehler beim Laden der Steuersätze "_s);
        }
    }
    // Pieces booked without a note share no delivery: listing by an empty number would show all of them as one.
    if (state().delivery && number.trimmed().isEmpty()) {
        PartDetailsState failed = with(PartDetailsStatus::error);
        failed.message = QString::fromUtf16(kWithoutDeliveryNote);
        failed.messageOverride = true;
        emitState(std::move(failed));
        co_return;
    }
    // The number must be in the state before the list is queued, since onLoad reads it from there
    // in delivery mode.
    PartDetailsState loaded = with(PartDetailsStatus::loaded);
    loaded.deliveryNoteNumber = number;
    loaded.taxes = std::move(taxes);
    emitState(std::move(loaded));
    add(part_details::LoadIndividualParts{});
}

QCoro::Task<> PartDetailsBloc::onLoad(part_details::LoadIndividualParts event)
{
    // The ticket is drawn before the first wait, so a load started later makes this one outdated,
    // whichever reply arrives first.
    const LoadTicket ticket = beginLoad();
    emitState(with(PartDetailsStatus::loadingIndividualParts));
    const QString query = resolveListQuery(event.query, state().query);
    const int offset = resolveListOffset(event.offset, int(state().documentCount));
    // Mode, note number, product and archive switch are frozen here together: the state may change
    // during the waits, and the request has to match what was asked.
    const PartDetailsState asked = stateSnapshot();
    try {
        PartDetailsState loaded;
        if (asked.delivery) {
            const RecordPage<IndividualPart> page = co_await m_parts->listIndividualPartsFromDeliveryNote(
                asked.deliveryNoteNumber.value_or(QString()), offset);
            // One id is collected per piece, so pieces of the same product repeat it. The ticket
            // is checked after this second request, before anything is written, which covers both
            // waits.
            QStringList ids;
            for (const IndividualPart &piece : page.second)
                ids << piece.partInfoId;
            QList<Part> parts = co_await m_parts->listPartsById(ids);
            if (!isLatest(ticket))
                co_return;
            // Built from the state as it is now and not from the snapshot, so devices loaded
            // during the wait survive.
            loaded = with(PartDetailsStatus::loaded);
            loaded.parts = std::move(parts);
            loaded.individualParts = page.second;
            loaded.documentCount = page.first;
        } else {
            // Without a product the id is an empty string. The archive switch picks the used
            // pieces, and the page also brings the count over both states, which delivery mode
            // leaves untouched.
            const QString partId = asked.part ? asked.part->id : QString();
            IndividualPartQueryOptions options{.offset = offset, .query = query, .used = asked.archive};
            IndividualPartPage page = co_await m_parts->listIndividualParts(partId, std::move(options));
            if (!isLatest(ticket))
                co_return;
            loaded = with(PartDetailsStatus::loaded);
            loaded.totalCount = page.totalBothStates;
            loaded.individualParts = std::move(page.pieces);
            loaded.documentCount = page.total;
        }
        loaded.query = query;
        loaded.offset = offset;
        emitState(loaded);
        // A product naming three devices of which two are loaded asks for all three again, because
        // onLoadDevices replaces the list. This cannot loop: onLoadDevices queues no further
        // event.
        if (loaded.part && !loaded.part->devices.isEmpty() &&
            devicesOf(*loaded.part).size() < loaded.part->devices.size())
            add(part_details::LoadDevices{loaded.part->devices});
    } catch (...) {
        // An outdated load that fails leaves the state alone, or its error would cover the newer
        // list.
        if (isLatest(ticket))
            fail(u"Fehler beim Laden von Individuellen Teilen "_s, u"Fehler beim Laden der Individuellen Teile ("_s);
        else
            caughtUserMessage(u"Fehler beim Laden von Individuellen Teilen "_s);
    }
}

void PartDetailsBloc::onSwitchArchive(const part_details::SwitchArchive &)
{
    // The switch is flipped in the state before the load is queued, as onLoad takes it from there.
    // The old pieces stay visible until the new ones arrive.
    PartDetailsState switched = with(PartDetailsStatus::loaded);
    switched.archive = !switched.archive;
    emitState(std::move(switched));
    add(part_details::LoadIndividualParts{});
}

// The result replaces the stored devices instead of joining them, so the event has to carry the
// complete set of ids.
QCoro::Task<> PartDetailsBloc::onLoadDevices(part_details::LoadDevices event)
{
    emitState(with(PartDetailsStatus::loading));
    try {
        QList<Device> devices = co_await m_devices->listDevicesById(event.ids);
        PartDetailsState loaded = with(PartDetailsStatus::loaded);
        loaded.devices = std::move(devices);
        emitState(std::move(loaded));
    } catch (...) {
        fail(u"Fehler beim Laden von Geräten für Teil "_s, u"Fehler beim Laden der Geräte ("_s);
    }
}

QCoro::Task<> PartDetailsBloc::onDownload(part_details::DownloadDeliveryNote)
{
    emitState(with(PartDetailsStatus::loading));
    try {
        // The first listed piece decides which note is fetched. An empty list or a piece without a
        // note id throws inside the try, so it ends in the same error state as a failed download.
        const QList<IndividualPart> pieces = state().individualParts.value_or(QList<IndividualPart>());
        if (pieces.isEmpty() || !pieces.first().deliveryNoteId)
            throw UserMessage(part_details_texts::kNoNote);
        const IndividualPart first = pieces.first();
        const QByteArray pdf = co_await m_parts->downloadDeliveryNote(*first.deliveryNoteId);
        // The note number is typed text: it names the file only through the safe file name.
        const QString path = writeDownloadsFile(
            safeFileName(u"Lieferschein_"_s + first.deliveryNoteNumber + u".pdf"_s, u"Lieferschein"_s), pdf);
        PartDetailsState saved = with(PartDetailsStatus::loaded);
        saved.documentFile = path;
        emitState(std::move(saved));
    } catch (...) {
        fail(u"Fehler beim Laden des Lieferscheins für Teil "_s, u"Fehler beim Laden des Lieferscheins ("_s);
    }
}

// In product mode the page's own product answers for the piece, without comparing ids. In delivery
// mode the products loaded with the list are searched, and nothing is returned when none matches.
std::optional<Part> PartDetailsBloc::productOf(const IndividualPart &piece) const
{
    if (!state().delivery)
        return state().part;
    for (const Part &part : state().parts)
        if (part.id == piece.partInfoId)
            return part;
    return std::nullopt;
}

// Ids whose device is not loaded are left out silently, in the order of the loaded list. Comparing
// the result's size with part.devices is how onLoad and onEdit notice the gap.
QList<Device> PartDetailsBloc::devicesOf(const Part &part) const
{
    QList<Device> fitting;
    for (const Device &device : state().devices.value_or(QList<Device>()))
        if (part.devices.contains(device.id))
            fitting << device;
    return fitting;
}

void PartDetailsBloc::onLabels(const part_details::GeneratePartLabelPdf &event)
{
    emitState(with(PartDetailsStatus::loading));
    try {
        QList<PartLabelWrapper> labels;
        // The batch is all or nothing: one piece without a product throws before m_printLabels
        // runs, so no file with missing labels is made.
        for (const IndividualPart &piece : event.pieces) {
            const std::optional<Part> part = productOf(piece);
            if (!part)
                throw UserMessage(part_details_texts::kNoProduct);
            labels << PartLabelWrapper{piece, *part, devicesOf(*part)};
        }
        if (labels.isEmpty())
            throw UserMessage(add_part_texts::kNoPieces);
        PartDetailsState printed = with(PartDetailsStatus::loaded);
        printed.documentFile = m_printLabels(labels);
        emitState(std::move(printed));
    } catch (...) {
        fail(u"Fehler beim erstellen der PDF in den Teilen "_s, u"Fehler bei der PDF Erstellung ("_s);
    }
}

QCoro::Task<> PartDetailsBloc::onEdit(part_details::EditPart event)
{
    emitState(with(PartDetailsStatus::loading));
    Part part = std::move(event.part);
    // An empty number asks for a generated one. Manufacturer and model come from the first chosen
    // device if it is among the loaded ones, otherwise both go in as empty strings. A typed number
    // is left as it is.
    if (part.partNumber.isEmpty()) {
        const QList<Device> loaded = state().devices.value_or(QList<Device>());
        const QString firstId = part.devices.isEmpty() ? QString() : part.devices.first();
        const auto first = std::find_if(loaded.cbegin(), loaded.cend(),
                                        [&firstId](const Device &d) { return d.id == firstId; });
        const bool found = first != loaded.cend();
        part.partNumber = generateSku(part.name, found ? first->manufacturer : QString(),
                                      found ? first->modell : QString(), part.quality, part.color.value_or(QString()));
    }
    try {
        // The editor chose the tax rate: none clears a stored one.
        const EditPartOptions chosen{.chosenTax = true};
        const std::optional<Part> stored = co_await m_parts->editPart(std::move(part), chosen);
        if (!stored)
            throw UserMessage(part_details_texts::kNoProduct);
        PartDetailsState saved = with(PartDetailsStatus::saved);
        // The product returned by the repository replaces the one on the page, not the edited
        // copy, which was moved away.
        saved.part = stored;
        emitState(std::move(saved));
        // Devices chosen anew are loaded for the tiles.
        if (devicesOf(*stored).size() < stored->devices.size())
            add(part_details::LoadDevices{stored->devices});
    } catch (...) {
        // Unlike fail(), this passes the caught text on without an opening and leaves the override
        // flag off.
        PartDetailsState failed = with(PartDetailsStatus::error);
        failed.message = caughtUserMessage(u"Fehler beim Speichern des Produkts "_s);
        emitState(std::move(failed));
    }
}

QCoro::Task<> PartDetailsBloc::onDeletePiece(part_details::DeleteIndividualPart event)
{
    emitState(with(PartDetailsStatus::loading));
    try {
        const std::optional<Part> part = productOf(event.piece);
        if (!part)
            throw UserMessage(part_details_texts::kNoProduct);
        Part stored = co_await m_parts->deleteIndividualPart(*part, event.piece);
        PartDetailsState loaded = with(PartDetailsStatus::loaded);
        loaded.part = std::move(stored);
        emitState(std::move(loaded));
        // Offset 0 is given explicitly: after deleting the sole piece of a later page, the current
        // offset would point past the end.
        add(part_details::LoadIndividualParts{.offset = 0});
    } catch (...) {
        fail(u"Fehler beim Löschen eines individuellen Produkts "_s,
             u"Beim Löschen des Produktes ist ein Fehler aufgetreten ("_s);
    }
}

QCoro::Task<> PartDetailsBloc::onDeletePart(part_details::DeletePart event)
{
    emitState(with(PartDetailsStatus::loading));
    try {
        co_await m_parts->deletePart(std::move(event.part));
        // The product stays in the state and nothing is reloaded; the deleted flag alone marks
        // that it is gone.
        PartDetailsState gone = with(PartDetailsStatus::loaded);
        gone.deleted = true;
        emitState(std::move(gone));
    } catch (...) {
        fail(u"Fehler beim Löschen eines Produkts "_s, u"Beim Löschen des Produktes ist ein Fehler aufgetreten ("_s);
    }
}

} // namespace corvalind
