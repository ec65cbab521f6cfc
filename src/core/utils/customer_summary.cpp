/*
 * Joins a customer's texts with blanks; an empty firm or e-mail is left out, any other empty text
 * keeps its blank.
 */
#include "core/utils/customer_summary.h"

#include <QStringList>

namespace corvalind {

QString customerSummary(const CustomerSummaryTexts &texts)
{
    QStringList parts{texts.number, texts.firstName, texts.lastName};
    for (const QString &given : {texts.firm, texts.email})
        if (!given.isEmpty())
            parts.append(given);
    parts << texts.street << texts.plz << texts.city;
    return parts.join(u' ');
}

} // namespace corvalind
