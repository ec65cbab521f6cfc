#pragma once

#include "core/utils/json.h"
#include "repositories/common/csv_import_attribute.h"
#include "repositories/device_repository/models/device.h"
#include "repositories/error_repository/models/error.h"

#include <QList>
#include <QStringList>

#include <map>

namespace corvalind {

// What the import of one CSV file converts: the columns the user assigned, the file's header and rows, and
// for device prices the fault catalogue and the devices already stored, for keys kept from the store the stored
// documents by id.
struct CsvImportInput
{
    QList<CsvImportAttribute> attributes;
    QStringList header;
    QList<QStringList> rows;
    QList<Error> faults;
    QList<Device> devices;
    std::map<QString, Json> stored{};
};

// True when converting needs the stored documents of the family.
bool needsStoredRecords(const QList<CsvImportAttribute> &attributes);

// True when converting needs the fault catalogue and the stored devices.
bool needsPriceCatalogue(const QList<CsvImportAttribute> &attributes);

// The documents of the rows, in row order. Every cell is text and is converted only by its column's type, so
// "01067" stays "01067" in a text column. An empty cell of an optional typed column (number, yes/no, colour)
// stores nothing. A device row's prices lie over the device's stored ones: a fault without a column keeps its
// prices, an empty cell switches the repair off, the number 0 keeps the stored entry. Throws UserMessage with the
// German text naming the cell, its row (the first row below the header is row 2) and the column title.
Json csvRowsToDocuments(const CsvImportInput &input);

} // namespace corvalind
