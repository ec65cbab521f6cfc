#pragma once

#include "core/utils/file_output.h"
#include "repositories/common/csv_import_attribute.h"
#include "repositories/device_repository/models/error_price.h"
#include "repositories/error_repository/models/error.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace corvalind {

// A device model of the shop's catalogue.
struct Device
{
    QString group;
    QString manufacturer;
    QString modell;
    std::optional<QList<ErrorPrice>> errorPrices;
    QStringList tags; // sub-groups
    QString id;
    QDateTime updatedAt;
    QDateTime createdAt;

    QString toString() const; // "group   manufacturer modell"
    QString tagsAsCommaList() const; // tags joined by ", "

    // The price table of the catalogue export: one column per fault, B2C or B2B prices.
    static CsvRows toCsvRows(const QList<Device> &devices, const QList<Error> &faults, bool b2c);
    static QList<CsvImportAttribute> csvFields();
    static QList<CsvImportAttribute> csvFieldsB2B();

    bool operator==(const Device &) const = default;
};

// One request of the distinct-group scan: the groups found so far are excluded, so each answer of
// one document names a new group until none is left.
struct DeviceGroupRequest
{
    std::optional<QString> groupContains; // the query text, when one is given
    bool orderByModellFirst = false; // only before the first group is found
    QStringList excludedGroups; // one "not equal" each; two or more joined by "and"
};
// The device of this id among `devices`; none when it is not there.
std::optional<Device> deviceWithId(const QList<Device> &devices, const QString &id);

DeviceGroupRequest nextDeviceGroupRequest(const QStringList &found, const std::optional<QString> &query);

} // namespace corvalind
