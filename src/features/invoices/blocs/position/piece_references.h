#pragma once

#include "repositories/invoice_repository/models/invoice_position.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvalind::invoice_position {

// A piece is named by its document id or by the 8-character code on its label, which is derived from the id.
// Two references name the same piece when their codes agree (the code look-up ignores case).
QString pieceKey(const QString &reference);

// The pieces already sold on the invoice's other positions: a piece goes out once per invoice.
QStringList piecesOnOtherPositions(const QList<InvoicePosition> &positions, std::optional<int> editedIndex);

// Whether `reference` names a piece among `taken`.
bool pieceTaken(const QString &reference, const QStringList &taken);

inline const QString kPieceAlreadyOnInvoice = QStringLiteral(
    "Diese Individuelle ID ist auf dieser Rechnung bereits eingetragen");

} // namespace corvalind::invoice_position
