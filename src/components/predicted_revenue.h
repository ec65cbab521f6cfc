#pragma once

#include <QList>

class QWidget;

namespace corvalind {

// Whether this device shows the projected revenue (cache "showPredictedRevenue", default on).
bool showPredictedRevenue();

// The statistics row of the job list: while the device shows it, one card "Voraussichtlicher Umsatz" with the
// projected sales of the cost estimates; otherwise nothing.
QList<QWidget *> predictedRevenueStatistics(double projectedSales);

} // namespace corvalind
