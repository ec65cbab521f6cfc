#pragma once

#include <QString>

namespace corvalind {

// The condition of suppliers only (true) or customers only (false) among the shop's customers and suppliers.
// A record without category is a customer: an import without that column stores such records, and a plain
// "not equal" would leave them out of the customer list, its count and the number range.
QString supplierCondition(bool suppliers);

} // namespace corvalind
