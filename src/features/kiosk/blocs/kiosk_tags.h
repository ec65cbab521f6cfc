#pragma once

#include "repositories/device_repository/models/device.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace corvalind {

// The kiosk narrows the models down level by level through their tags (sub-groups); "*" stands for a model
// without a tag on that level.
inline const QString kNoTag = QStringLiteral("*");

// The models of the group and manufacturer that follow the chosen tag path, in catalogue order.
QList<Device> validateDevicesByTags(const QList<Device> &devices, const QString &group, const QString &manufacturer,
                                    const QStringList &tags);

// The choices of the next tag level: distinct, ordinal order with "*" last; empty when the path ended in "*"
// or the only choice would be "*".
QStringList validateTags(const QList<Device> &devices, const QString &group, const QString &manufacturer,
                         const QStringList &tags);

} // namespace corvalind
