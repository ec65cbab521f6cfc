#pragma once

#include "core/utils/file_output.h"
#include "repositories/device_repository/models/device.h"
#include "repositories/part_repository/models/part.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace corvalind {

// The 8-character code printed on a piece's label: the start of the SHA-256 digest of its id.
QString shortCodeOf(const QString &id);

// Whether a look-up text is taken as a short code (exactly 8 characters) rather than a document id.
bool isShortCode(const QString &idOrCode);

// One physical piece of a product, from the delivery it came in to the job or invoice it went into.
struct IndividualPart
{
    QString supplier;
    QString deliveryNoteNumber;
    std::optional<QString> deliveryNoteId; // file id of the delivery note's PDF
    std::optional<QDateTime> orderedOn;
    std::optional<QDateTime> deliveredOn;
    bool used = false;
    std::optional<QString> targetNumber; // number of the job or invoice it went into
    std::optional<QString> targetId;
    std::optional<bool> jobTarget; // true: a job; false: an invoice
    QString partInfoId; // the product's id
    QString shortCode;
    QString id;

    // The piece table of the inventory export; pieces of the listed service products are left out.
    static CsvRows toCsvRows(const QList<IndividualPart> &pieces, const QList<Part> &parts);

    bool operator==(const IndividualPart &) const = default;
};

// Whether the piece came with a delivery note: pieces booked without one share no delivery to show.
inline bool hasDeliveryNote(const IndividualPart &piece) { return !piece.deliveryNoteNumber.trimmed().isEmpty(); }
inline constexpr auto kWithoutDeliveryNote = u"Dieses Teil wurde ohne Lieferschein eingebucht.";

// A piece with its product.
struct PieceOfPart
{
    IndividualPart piece;
    Part part;

    bool operator==(const PieceOfPart &) const = default;
};

// Pieces with their products, each piece once, in the order they were looked up.
using PiecesOfParts = QList<PieceOfPart>;

// What one piece label prints.
struct PartLabelWrapper
{
    IndividualPart individualPart;
    Part part;
    QList<Device> devices;
};

} // namespace corvalind
