/*
 * Holds the fixed knowledge about statuses: turning a stored number into a type, the German type
 * labels, and the columns for CSV export and import. The type numbers 0 to 7 tie these together,
 * since the range check, the label array and the import range all rely on them. A new type has to
 * be added in each of these places.
 */
#include "repositories/status_repository/models/status.h"
#include "repositories/common/csv_header.h"

#include "repositories/common/document_reader.h"

namespace corvalind {

StatusType statusTypeFromNumber(qint64 number)
{
    // Checked before the cast, as an enum value outside the list would later read past the label
    // array: 7 becomes deviceSend, 8 throws.
    if (number < 0 || number > 7)
        throw DocumentError("Unbekannter Statustyp: " + std::to_string(number));
    return StatusType(number);
}

QString statusTypeLabel(StatusType type)
{
    // The position is the type's number, so kvaAsked with the value 1 gives "KVA angefordert - 1".
    static const char *const labels[] = {"Allgemeiner Status - 0",
                                         "KVA angefordert - 1",
                                         "KVA angenommen - 2",
                                         "KVA abgelehnt - Gerät zurück - 3",
                                         "KVA abgelehnt - Gerät entsorgen - 4",
                                         "Reparatur - 5",
                                         "Extern angelegt - 6",
                                         "Gerät versendet - 7"};
    return QString::fromUtf8(labels[int(type)]);
}

CsvRows Status::toCsvRows(const QList<Status> &statuses)
{
    // The first row is the header; the cells appended below must keep the same column order.
    CsvRows rows{CsvRow{
        QStringLiteral("status-Index"), QStringLiteral("status-Bezeichnung"), QStringLiteral("status-wiedervorlage"),
        QStringLiteral("status-typ"), QStringLiteral("status-intern"), QStringLiteral("status-extern"),
        QStringLiteral("status-email"), QStringLiteral("status-farbe"), QStringLiteral("status-benachrichtigung"),
        QStringLiteral("status-lagerfachLeeren"), QStringLiteral("status-ID")}};
    for (const Status &s : statuses) {
        // Padded to eight hex digits with the alpha first, so opaque red becomes ffff0000 and a
        // small alpha keeps its leading zero. A status without a colour is exported like a fully
        // transparent black.
        const QString colour = s.color ? QStringLiteral("%1").arg(s.color->rgba(), 8, 16, QLatin1Char('0'))
                                       : QStringLiteral("00000000");
        rows.append(CsvRow{s.index, s.name, s.repeatTime, int(s.type), csvYesNo(s.internal), csvYesNo(s.external),
                           s.emailText, colour, csvYesNo(s.notification), csvYesNo(s.clearStorage), s.id});
    }
    return rows;
}

QList<CsvImportAttribute> Status::csvFields()
{
    using T = CsvImportAttributeType;
    CsvImportAttribute type = csvColumn("Typ", "type", true, T::integer);
    // Limits the imported number to 0 to 7, the same span that statusTypeFromNumber accepts.
    type.range = std::pair<qint64, qint64>{qint64(StatusType::defaultStatus), qint64(StatusType::deviceSend)};
    // The second argument of each column is the field name in the stored document, which is why it
    // reads clear_storage and $id; it has to match the keys StatusEntity reads.
    return withPresetColumns({
        csvColumn("Index", "index", true, T::integer),
        csvColumn("Name", "name", true, T::generic),
        csvColumn("repeatTime", "repeatTime", true, T::integer),
        type,
        csvColumn("Intern Verfügbar", "internal", true, T::boolean),
        csvColumn("Extern Verfügbar", "external", true, T::boolean),
        csvColumn("Email Text", "emailText", false, T::genericOptional),
        csvColumn("Farbe", "color", false, T::hexColor),
        csvColumn("Automatische Benachrichtigung", "notification", true, T::boolean),
        csvColumn("Lagerfach leeren", "clear_storage", false, T::boolean),
        csvColumn("ID", "$id", false, T::genericOptional),
    });
}

} // namespace corvalind
