/*
 * Turns the projected sales into a list of at most one card. The setting is read from the cache at
 * each call, so a change shows when the list is next built.
 */
#include "components/predicted_revenue.h"

#include "components/statistics_card.h"
#include "components/theme.h"
#include "core/cache.h"
#include "widgets/data_icons.h"

using namespace Qt::StringLiterals;

namespace corvalind {

bool showPredictedRevenue() { return cache().get<bool>(cache_keys::showPredictedRevenue).value_or(true); }

QList<QWidget *> predictedRevenueStatistics(double projectedSales)
{
    // Returns before a widget is created, so a hidden figure leaves nothing to delete.
    if (!showPredictedRevenue())
        return {};
    // No parent is passed, so the receiver must take the card over.
    return {new StatisticsCard(
        {.title = u"Voraussichtlicher Umsatz"_s,
         .number = projectedSales,
         .euro = true,
         .color = currentScheme().primary,
         .icon = makeDataIcon(DataIcon::Euro),
         .explanation = u"Voraussichtlicher Umsatz durch Kostenvoranschläge\n(Kostenvoranschlag erzeugt oder "
                        "Kostenvoranschlag angenommen)\n(Kann in den lokalen Einstellungen ausgeblendet werden)"_s})};
}

} // namespace corvalind
