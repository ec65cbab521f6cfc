#include "repositories/status_repository/models/status.h"

#include "repositories/common/document_reader.h"

namespace corvalind {

StatusType statusTypeFromNumber(qint64 number)
{
    if (number < 0 || number > 7)
        throw DocumentError("Unbekannter Statustyp: " + std::to_string(number));
    return StatusType(number);
}

QString statusTypeLabel(StatusType type)
{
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

} // namespace corvalind

namespace corvalind {

QList<CsvImportAttribute> Status::csvFields()
{
    using Type = CsvImportAttributeType;
    auto column = [](const char *label, const char *key, bool required, Type type) {
        return CsvImportAttribute{.label = QString::fromUtf8(label),
                                  .key = QString::fromUtf8(key),
                                  .required = required,
                                  .type = type};
    };
    return withPresetColumns({
        column("Index", "index", true, Type::integer),
        column("Name", "name", true, Type::generic),
        column("repeatTime", "repeatTime", true, Type::integer),
        column("Typ", "type", true, Type::integer),
        column("Intern Verfügbar", "internal", true, Type::boolean),
        column("Extern Verfügbar", "external", true, Type::boolean),
        column("Email Text", "emailText", false, Type::genericOptional),
        column("Farbe", "color", false, Type::hexColor),
        column("Automatische Benachrichtigung", "notification", true, Type::boolean),
        column("Lagerfach leeren", "clear_storage", false, Type::boolean),
        column("ID", "$id", false, Type::genericOptional),
    });
}

CsvRows Status::toCsvRows(const QList<Status> &statuses)
{
    CsvRows rows = {csvHeader(QStringLiteral("status"),
                              {QStringLiteral("Index"), QStringLiteral("Bezeichnung"), QStringLiteral("wiedervorlage"),
                               QStringLiteral("typ"), QStringLiteral("intern"), QStringLiteral("extern"),
                               QStringLiteral("email"), QStringLiteral("farbe"), QStringLiteral("benachrichtigung"),
                               QStringLiteral("lagerfachLeeren"), QStringLiteral("ID")})};
    for (const Status &status : statuses) {
        const QString color = status.color ? QString::number(status.color->rgba(), 16).rightJustified(8, QLatin1Char('0'))
                                           : QStringLiteral("00000000");
        rows << CsvRow{status.index,        status.name,
                       status.repeatTime,   int(status.type),
                       csvYesNo(status.internal), csvYesNo(status.external),
                       status.emailText,    color,
                       csvYesNo(status.notification), csvYesNo(status.clearStorage),
                       status.id};
    }
    return rows;
}

} // namespace corvalind
