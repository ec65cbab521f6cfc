/*
 * Collects the products of a delivery, stores them together with an optional delivery note, and
 * then has labels made for the pieces. Five lists run in parallel, three in the state and two in
 * the bloc, and each handler that adds or removes an entry must change all five. onSave uploads
 * the note, creates the delivery, resets the entry and queues the label event, so labels are
 * attempted only after a successful save. Failures go through fail, which leaves the entered data
 * in place for another try.
 */
#include "features/inventory/blocs/add_part_bloc.h"

#include "core/utils/clock.h"
#include "core/utils/document_id.h"
#include "core/utils/sku.h"
#include "features/shell/blocs/caught_failure.h"
#include "repositories/common/user_message.h"

#include <QFile>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace corvalind {

QString add_part_texts::labelsFailed(const QString &reason)
{
    return u"Fehler bei der PDF Erstellung ("_s + reason + u")"_s;
}

namespace {

// The article number of a product without one, from its name, its first fitting device, quality and colour.
Part withNumber(Part part, const std::optional<Device> &device)
{
    // A number already present is kept; only an empty one is generated. Without a device,
    // manufacturer and model enter as empty strings.
    if (!part.partNumber.isEmpty())
        return part;
    part.partNumber = generateSku(part.name, device ? device->manufacturer : QString(),
                                  device ? device->modell : QString(), part.quality, part.color.value_or(QString()));
    return part;
}

} // namespace

AddPartBloc::AddPartBloc(bool delivery, std::shared_ptr<DeviceRepository> devices,
                         std::shared_ptr<PartRepository> parts, QList<Tax> taxes, PrintPartLabels printLabels)
    : Bloc(AddPartState{.taxes = std::move(taxes), .delivery = delivery})
    , m_devices(std::move(devices))
    , m_parts(std::move(parts))
    , m_printLabels(std::move(printLabels))
{
    on(&AddPartBloc::onPartChanged);
    on(&AddPartBloc::onChangeData);
    on(&AddPartBloc::onDeliveryNote);
    on(&AddPartBloc::onRemove);
    on(&AddPartBloc::onSave);
    on(&AddPartBloc::onLabels);
}

// The base for most new states: it keeps the entry but drops the override flag and the label path,
// so a document announced once is not announced again by the next state.
AddPartState AddPartBloc::with(AddPartStatus status) const
{
    AddPartState next = state();
    next.status = status;
    next.messageOverride = false;
    next.labelFile = std::nullopt;
    return next;
}

void AddPartBloc::fail(const QString &message, bool override)
{
    AddPartState failed = with(AddPartStatus::error);
    failed.message = message;
    // Set after with(), which has just cleared the flag.
    failed.messageOverride = override;
    emitState(std::move(failed));
}

void AddPartBloc::namePieces(qsizetype index, qint64 count)
{
    // With three names and a count of five, two are appended; with a count of two, the last is
    // dropped. The remaining names keep their positions.
    QStringList &names = m_pieceIds[index];
    while (names.size() < count)
        names << newDocumentId();
    if (names.size() > count)
        names.resize(qsizetype(count));
}

void AddPartBloc::onPartChanged(const add_part::PartChanged &event)
{
    AddPartState next = state();
    next.labelFile = std::nullopt;
    if (!event.index) {
        const std::optional<Device> first = event.devices.isEmpty() ? std::nullopt
                                                                    : std::optional<Device>(event.devices.first());
        next.parts << withNumber(event.part, first);
        next.partsCount << event.count;
        next.devices << event.devices;
        // The two lists outside the state grow along with the three inside it; the empty name list
        // is filled by namePieces below.
        m_newPartIds << newDocumentId();
        m_pieceIds << QStringList();
    } else {
        const int i = *event.index;
        // An index outside the list is ignored and no state is emitted.
        if (i < 0 || i >= next.parts.size())
            return;
        const QString firstId = event.part.devices.isEmpty() ? QString() : event.part.devices.first();
        next.parts[i] = withNumber(event.part, deviceWithId(next.devices[i], firstId));
        next.partsCount[i] = event.count;
        next.devices[i] = event.devices;
    }
    const qsizetype i = event.index ? *event.index : next.parts.size() - 1;
    // A service gets a single piece name whatever its count. This runs after the branches because
    // a new entry's name list must exist first.
    namePieces(i, next.parts[i].service ? 1 : event.count);
    emitState(std::move(next));
}

void AddPartBloc::onChangeData(const add_part::ChangeData &event)
{
    AddPartState next = state();
    // An absent date means unchanged, so this event can set a date but not clear one.
    if (event.orderedOn)
        next.orderedOn = event.orderedOn;
    if (event.deliveredOn)
        next.deliveredOn = event.deliveredOn;
    emitState(std::move(next));
}

void AddPartBloc::onDeliveryNote(const add_part::ChangedDeliveryNotePdf &event)
{
    if (!event.path)
        return;
    emitState(with(AddPartStatus::loading));
    // The size is tested before opening, so an oversized file is never read into memory. Exactly
    // 1048576 bytes still pass. A missing file has size 0 and is caught by open instead.
    QFile file(*event.path);
    // A note chosen earlier stays chosen when this one is refused.
    if (QFileInfo(file).size() > add_part_texts::kMaxDeliveryNoteBytes) {
        fail(add_part_texts::kNoteTooLarge, true);
        return;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        fail(add_part_texts::kNoteUnreadable, true);
        return;
    }
    AddPartState loaded = with(AddPartStatus::loaded);
    loaded.deliveryNoteFile = *event.path;
    loaded.deliveryNoteBytes = file.readAll();
    // The id belongs to the previous file; keeping it would make onSave skip the upload of the new
    // one.
    m_uploadedNoteId = std::nullopt;
    emitState(std::move(loaded));
}

void AddPartBloc::onRemove(const add_part::RemovePartFromDelivery &event)
{
    AddPartState next = with(AddPartStatus::loaded);
    if (event.index < 0 || event.index >= next.parts.size())
        return;
    // Positions link the five lists, so the entry leaves all of them; otherwise later products
    // would take over their neighbour's names.
    next.parts.removeAt(event.index);
    next.partsCount.removeAt(event.index);
    next.devices.removeAt(event.index);
    m_newPartIds.removeAt(event.index);
    m_pieceIds.removeAt(event.index);
    emitState(std::move(next));
}

QCoro::Task<> AddPartBloc::onSave(add_part::AddDelivery event)
{
    // A second press while the first save runs would race it.
    if (m_saving)
        co_return;
    // Set before the first co_await, as other events can run while this coroutine is suspended.
    m_saving = true;
    emitState(with(AddPartStatus::loading));
    // A copy of its own, since the state may change during the waits below.
    const AddPartState entry = stateSnapshot();
    try {
        if (entry.deliveryNoteBytes && !m_uploadedNoteId) {
            QString uploaded = co_await m_parts->uploadDeliveryNote(*entry.deliveryNoteBytes, event.deliveryNoteNumber);
            // Remembered as soon as the upload succeeds. If createDelivery then throws, the next
            // attempt skips the upload.
            m_uploadedNoteId = std::move(uploaded);
        }
        // Read once, so that two missing dates receive the same instant.
        const QDateTime now = Clock::now();
        corvalind::Delivery delivery{.parts = entry.parts,
                                     .counts = entry.partsCount,
                                     .newPartIds = m_newPartIds,
                                     .pieceIds = m_pieceIds,
                                     .supplier = event.supplier,
                                     .deliveryNoteNumber = event.deliveryNoteNumber,
                                     .deliveryNoteId = m_uploadedNoteId,
                                     .orderedOn = entry.orderedOn.value_or(now),
                                     .deliveredOn = entry.deliveredOn.value_or(now)};
        const DeliveryResult stored = co_await m_parts->createDelivery(std::move(delivery));
        // Uses the copied devices, and comes before startNewDelivery, which empties the lists in
        // the state.
        const QList<PartLabelWrapper> labels = labelsFor(stored, entry.devices);
        startNewDelivery(stored.pieces);
        add(add_part::GenerateNewPartLabelPdf{labels});
    } catch (...) {
        // What the attempt stored stays; the next save finds it by the names made before.
        fail(caughtUserMessage(u"Fehler beim Erstellen einer Lieferung "_s).value_or(add_part_texts::kSaveFailed),
             false);
    }
    // Reached after success and failure alike, because the catch above swallows the exception;
    // otherwise no further save could start.
    m_saving = false;
}

// Gives one label per piece in the order of the pieces, pairing it with the first stored product
// of the same id; a piece without a match gets none. The devices are taken by position, so
// stored.parts has to follow the order of the entries. value() gives an empty list beyond the end.
QList<PartLabelWrapper> AddPartBloc::labelsFor(const DeliveryResult &stored, const QList<QList<Device>> &devices)
{
    QList<PartLabelWrapper> labels;
    for (const IndividualPart &piece : stored.pieces)
        for (qsizetype i = 0; i < stored.parts.size(); ++i)
            if (stored.parts[i].id == piece.partInfoId) {
                labels << PartLabelWrapper{piece, stored.parts[i], devices.value(i)};
                break;
            }
    return labels;
}

void AddPartBloc::startNewDelivery(QList<IndividualPart> pieces)
{
    // Only the tax rates and the delivery flag carry over; entries, dates and note start empty,
    // and the name lists are cleared to match.
    AddPartState fresh{.status = AddPartStatus::saved,
                       .taxes = state().taxes,
                       .individualParts = std::move(pieces),
                       .delivery = state().delivery};
    m_newPartIds.clear();
    m_pieceIds.clear();
    m_uploadedNoteId = std::nullopt;
    emitState(std::move(fresh));
}

// Runs after the delivery is stored, so a failure here concerns the labels alone. No pieces and an
// empty path are thrown as messages, so they take the same route through the catch as a failing
// print.
void AddPartBloc::onLabels(const add_part::GenerateNewPartLabelPdf &event)
{
    emitState(with(AddPartStatus::loading));
    try {
        if (event.labels.isEmpty())
            throw UserMessage(add_part_texts::kNoPieces);
        const QString path = m_printLabels(event.labels);
        if (path.isEmpty())
            throw UserMessage(add_part_texts::kLabelsNotSaved);
        AddPartState loaded = with(AddPartStatus::loaded);
        loaded.labelFile = path;
        emitState(std::move(loaded));
    } catch (...) {
        const std::optional<QString> text = caughtUserMessage(u"Fehler beim erstellen der PDF in den Teilen "_s);
        fail(add_part_texts::labelsFailed(text.value_or(add_part_texts::kLabelsNotSaved)), true);
    }
}

} // namespace corvalind
