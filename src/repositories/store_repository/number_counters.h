#pragma once

#include "repositories/common/store_scope.h"

#include <QString>

#include <qcoro/qcorotask.h>

namespace corvalind::appwrite {
class Client;
}

namespace corvalind {

// The four number ranges whose last used number the store document keeps.
enum class NumberCounter { customer, supplier, job, invoice };

// The store key of the range: "customerNumber", "deliveryNumber", "jobNumber", "invoiceNumber".
QString numberCounterKey(NumberCounter counter);
// What a store that never stored the counter counts as its last used number.
qint64 numberCounterDefault(NumberCounter counter);

// Takes the next number of the range for a new record: the back office raises the counter by one in a
// transaction of the server (the counters are administrators' keys, which a member's app does not write), so two
// devices saving at the same moment never get the same number. Reserve before writing the record; a number
// reserved for a record that then fails to save stays unused.
QCoro::Task<qint64> reserveNextNumber(ScopePtr scope, NumberCounter counter);

// Gives a reserved number back after its record failed to save: the counter steps back only while it still
// holds that number. When another device reserved a later one meanwhile, the number stays unused. True when
// the counter stepped back.
QCoro::Task<bool> releaseReservedNumber(ScopePtr scope, NumberCounter counter, qint64 number);

} // namespace corvalind
