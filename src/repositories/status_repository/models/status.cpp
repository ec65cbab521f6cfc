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
