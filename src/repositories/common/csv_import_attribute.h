#pragma once

#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace corvalind {

// How an imported cell is converted.
enum class CsvImportAttributeType {
    generic,
    genericOptional,
    integer,
    integerOptional,
    boolean, // "ja" or "nein"
    hexColor,
    kommaList,
    customerSummary,
    allowAllGroups,
    errorPrice,
    // A key only the application's own work writes (a storage place's job link): never read from the file, an
    // existing record keeps its stored value and a new one has none.
    keptFromStore,
};

enum class CsvSecondaryImportAttribute { singular, b2b };

// One importable CSV column of a record family.
struct CsvImportAttribute
{
    QString label{};
    std::optional<QString> hint{};
    QString key{}; // the document key the column fills; "$id" for the document id
    bool required = false;
    CsvImportAttributeType type = CsvImportAttributeType::generic;
    std::optional<CsvSecondaryImportAttribute> secondaryAttribute{};
    std::optional<int> dataColumn{}; // the chosen CSV column; none while unassigned
    bool computed = false;
    // For whole numbers the record family can only read within bounds (a status type): the lowest and highest.
    std::optional<std::pair<qint64, qint64>> range{};

    struct Changes
    {
        // Left out keeps the column; an explicit none clears the assignment.
        std::optional<std::optional<int>> dataColumn{};
        // Left out or none keeps the old one.
        std::optional<CsvSecondaryImportAttribute> secondaryAttribute{};
    };
    CsvImportAttribute copyWith(const Changes &changes) const
    {
        CsvImportAttribute copy = *this;
        if (changes.dataColumn)
            copy.dataColumn = *changes.dataColumn;
        if (changes.secondaryAttribute)
            copy.secondaryAttribute = changes.secondaryAttribute;
        return copy;
    }

    bool operator==(const CsvImportAttribute &) const = default;
};

// A column without hint or secondary attribute; computed for the customer summary.
inline CsvImportAttribute csvColumn(const char *label, const char *key, bool required, CsvImportAttributeType type)
{
    return CsvImportAttribute{QString::fromUtf8(label),
                              std::nullopt,
                              QString::fromUtf8(key),
                              required,
                              type,
                              std::nullopt,
                              std::nullopt,
                              type == CsvImportAttributeType::customerSummary,
                              std::nullopt};
}

// Presets each column's chosen CSV column to its position, so a file in the export's column order
// maps without any choice by the user.
inline QList<CsvImportAttribute> withPresetColumns(QList<CsvImportAttribute> fields)
{
    for (int i = 0; i < fields.size(); ++i)
        fields[i].dataColumn = i;
    return fields;
}

// The columns as a file of `columnCount` columns keeps them: a chosen column beyond the file's last one is
// cleared, every other choice stays.
inline QList<CsvImportAttribute> withColumnsWithin(QList<CsvImportAttribute> fields, qsizetype columnCount)
{
    for (CsvImportAttribute &field : fields) {
        if (field.dataColumn.value_or(0) > columnCount - 1)
            field.dataColumn.reset();
    }
    return fields;
}

} // namespace corvalind
