#pragma once

#include "repositories/statistics_repository/statistics_repo.h"

#include <QList>
#include <QString>

#include <qcoro/qcorotask.h>

namespace corvalind {

// Figures that a failed change may have left wrong are counted anew from the records.
//
// A figure step adds an amount; it cannot tell whether it counted its record already. When its answer is lost it
// may have landed or not, and when the undo of a failed save cannot reach the backend the step stays in place
// while the user's retry makes it again. Keying every step by its record would need a list of counted records
// growing with each record; instead the categories such a change touched are noted on this device (in its
// preferences, per shop, so the note outlives the application) and recounted with the recalculation the
// statistics settings offer, after the next save that succeeds or when the statistics are next loaded. A
// category stays noted until its recount succeeded. A recount is as exact as the records at its moment: a save
// another device runs at the same time may miss its own steps.

// Notes the categories as owed a recount.
void oweRecount(const QString &storeId, const QList<StatisticsCategory> &categories);
// The categories owed a recount.
QList<StatisticsCategory> owedRecounts(const QString &storeId);

// Runs a change of figures; when it fails, its categories are owed a recount and the failure is raised.
QCoro::Task<void> owedWhenFailed(QCoro::Task<void> change, QString storeId, QList<StatisticsCategory> categories);
// The same for a change of one figure. Not a coroutine: a braced list in a coroutine's frame trips GCC.
QCoro::Task<void> owedWhenFailed(QCoro::Task<void> change, const QString &storeId, StatisticsCategory category);

// Counts every owed category anew with `statistics` (the caller keeps it until the task ends) and forgets it;
// one whose recount fails stays owed (logged).
QCoro::Task<void> recountOwed(StatisticsRepository *statistics, QString storeId);

// The categories a set of changes touches.
QList<StatisticsCategory> categoriesOf(const StatisticsChanges &changes);

} // namespace corvalind
