/*
 * Compares references to pieces by their lower-case short code, so that a document id matches its
 * label code, and collects the pieces used on other positions.
 */
#include "features/invoices/blocs/position/piece_references.h"

#include "repositories/part_repository/models/individual_part.h"

namespace corvalind::invoice_position {

QString pieceKey(const QString &reference)
{
    const QString trimmed = reference.trimmed();
    return (isShortCode(trimmed) ? trimmed : shortCodeOf(trimmed)).toLower();
}

QStringList piecesOnOtherPositions(const QList<InvoicePosition> &positions, std::optional<int> editedIndex)
{
    QStringList taken;
    for (qsizetype i = 0; i < positions.size(); ++i) {
        // An edited position skips its own pieces, or they would count as taken by itself.
        if (editedIndex && i == *editedIndex)
            continue;
        taken << positions[i].partId;
    }
    return taken;
}

bool pieceTaken(const QString &reference, const QStringList &taken)
{
    const QString key = pieceKey(reference);
    for (const QString &other : taken) {
        if (pieceKey(other) == key)
            return true;
    }
    return false;
}

} // namespace corvalind::invoice_position
