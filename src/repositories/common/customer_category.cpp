/*
 * Builds the query condition that splits records at the category Lieferant, counting those without
 * a category on the "not a supplier" side.
 */
#include "repositories/common/customer_category.h"

#include "appwrite/query.h"

namespace corvalind {

QString supplierCondition(bool suppliers)
{
    using appwrite::Query;
    const QString category = QStringLiteral("category");
    const QString supplier = QStringLiteral("Lieferant");
    if (suppliers)
        return Query::equal(category, supplier);
    return Query::or_({Query::notEqual(category, supplier), Query::isNull(category)});
}

} // namespace corvalind
