/*
 * Opens the shared day picker limited to the days a maintenance may have and hands its answer back
 * unchanged.
 */
#include "features/maintenance/dialogs/maintenance_date_picker.h"

#include "components/date_picker.h"

namespace corvalind {

QCoro::Task<std::optional<QDate>> showMaintenanceDatePicker(QWidget *parent, QString title, QDate initial)
{
    co_return co_await showDayPicker(parent, std::move(title), kEarliestMaintenanceDate, kLatestMaintenanceDate,
                                     initial);
}

} // namespace corvalind
