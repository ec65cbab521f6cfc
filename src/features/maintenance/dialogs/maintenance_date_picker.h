#pragma once

#include <QDate>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace corvalind {

// The days a maintenance date may be picked from.
inline const QDate kEarliestMaintenanceDate{2023, 1, 1};
inline const QDate kLatestMaintenanceDate{2100, 1, 1};

// A calendar over the page; the picked day, or none when the user cancelled.
QCoro::Task<std::optional<QDate>> showMaintenanceDatePicker(QWidget *parent, QString title, QDate initial);

} // namespace corvalind
