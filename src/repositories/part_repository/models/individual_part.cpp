/*
 * Turns individual pieces into rows for the CSV export and derives the short code from a piece's
 * id. The export takes pieces and products as separate lists and joins them by product id while it
 * builds each row. The short code's length is shared by the function that makes codes and the one
 * that recognises them, so both change together.
 */
#include "repositories/part_repository/models/individual_part.h"

#include "core/utils/clock.h"
#include "core/utils/text_utils.h"
#include "repositories/common/csv_header.h"

#include <QCryptographicHash>

#include <algorithm>

namespace corvalind {

namespace {

// Eight hex digits carry 32 bits of the digest, so two ids can in principle share a code. Another
// length would no longer match labels already printed.
constexpr qsizetype kShortCodeLength = 8;

// A missing date gives an empty cell. When Clock::dateOf yields 24 December 2023, the cell reads
// 24.12.2023.
QString dayMonthYear(const std::optional<QDateTime> &date)
{
    if (!date)
        return {};
    const QDate day = Clock::dateOf(*date);
    return pZ(day.day()) + QLatin1Char('.') + pZ(day.month()) + QLatin1Char('.') + QString::number(day.year());
}

// Keeps three states apart: yes for a job, no for an invoice, and an empty cell when no target
// kind is recorded.
QString jobTargetCell(const std::optional<bool> &jobTarget) { return jobTarget ? csvYesNo(*jobTarget) : QString(); }

} // namespace

QString shortCodeOf(const QString &id)
{
    const QByteArray digest = QCryptographicHash::hash(id.toUtf8(), QCryptographicHash::Sha256).toHex();
    return QString::fromLatin1(digest.left(kShortCodeLength));
}

// Only the length decides; the characters are not checked for being hex digits.
bool isShortCode(const QString &idOrCode) { return idOrCode.size() == kShortCodeLength; }

CsvRows IndividualPart::toCsvRows(const QList<IndividualPart> &pieces, const QList<Part> &parts)
{
    CsvRows rows{
        csvHeader(QStringLiteral("warenwirtschaft-einzelteile"),
                  {QStringLiteral("lieferant"), QStringLiteral("lieferscheinnummer"), QStringLiteral("lieferschein_ID"),
                   QStringLiteral("bestellt_am"), QStringLiteral("geliefert_am"), QStringLiteral("verbaut"),
                   QStringLiteral("verbautIn"), QStringLiteral("verbautInID"), QStringLiteral("inAuftragVerbaut"),
                   QStringLiteral("teileNummer"), QStringLiteral("teiledetailsID"), QStringLiteral("shortID"),
                   QStringLiteral("id")})};
    // The cells below must stay in the order of the header's thirteen names, since nothing but
    // position ties them together.
    for (const IndividualPart &piece : pieces) {
        const auto part = std::find_if(parts.cbegin(), parts.cend(),
                                       [&piece](const Part &candidate) { return candidate.id == piece.partInfoId; });
        // Only a product that was found can mark its piece as a service. A piece whose product is
        // not in the list keeps its row, with an empty part number but its product id still filled
        // in.
        if (part != parts.cend() && part->service)
            continue;
        const QString partNumber = part != parts.cend() ? part->partNumber : QString();
        rows.append(CsvRow{piece.supplier, piece.deliveryNoteNumber, piece.deliveryNoteId.value_or(QString()),
                           dayMonthYear(piece.orderedOn), dayMonthYear(piece.deliveredOn), csvYesNo(piece.used),
                           piece.targetNumber.value_or(QString()), piece.targetId.value_or(QString()),
                           jobTargetCell(piece.jobTarget), partNumber, piece.partInfoId, piece.shortCode, piece.id});
    }
    return rows;
}

} // namespace corvalind
