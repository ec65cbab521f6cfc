/*
 * Turns the rows of a CSV file into JSON documents, guided by a list of attributes that assign
 * file columns to document keys. csvRowsToDocuments() first checks the rule that spans all rows,
 * then gives each row to RowConverter, which walks the attributes in order and picks a conversion
 * by type; PriceColumns lays a row's prices over those stored for the device. A cell that cannot
 * be converted throws UserMessage, so a caller gets the documents of all rows or none. The
 * converters keep references to the input, which must outlive them.
 */
#include "repositories/file_handling_repository/csv_package.h"

#include "core/utils/number_format.h"
#include "repositories/common/user_message.h"
#include "repositories/customer_repository/entities/customer_entity.h"

#include <QThread>

#include <algorithm>
#include <exception>
#include <future>
#include <vector>

namespace corvalind {

namespace {

using Type = CsvImportAttributeType;

// A cell's text with its place in the file, so that a refusal can name the row and column the user
// sees.
struct Cell
{
    QString text;
    int row = 0; // as the user counts: the header is row 1
    QString column;

    QString where() const { return QStringLiteral(" (Zeile: %1, Spalte %2)").arg(row).arg(column); }
    [[noreturn]] void refuse(const QString &what) const { throw UserMessage(u'"' + text + u'"' + what + where()); }
};

// These types take their value from the document so far or from the stored record, so they are
// filled even when no column is assigned.
bool isFilledWithoutColumn(CsvImportAttributeType type)
{
    return type == Type::customerSummary || type == Type::allowAllGroups || type == Type::keptFromStore;
}

// The file column of the record ids, if one is assigned.
std::optional<int> idColumnOf(const QList<CsvImportAttribute> &attributes)
{
    for (const CsvImportAttribute &attribute : attributes) {
        if (attribute.key == u"$id")
            return attribute.dataColumn;
    }
    return std::nullopt;
}

// For these an empty cell leaves the key out of the document, where genericOptional writes null
// instead. A required one goes on to its conversion and is refused there if empty.
bool isTypedOptional(const CsvImportAttribute &attribute)
{
    return !attribute.required &&
        (attribute.type == Type::integer || attribute.type == Type::boolean || attribute.type == Type::hexColor);
}

// Both ends of the range are allowed. A number too large for 64 bits fails the conversion and is
// refused as no whole number.
Json integerOf(const Cell &cell, const std::optional<std::pair<qint64, qint64>> &range)
{
    bool ok = false;
    const qint64 value = cell.text.trimmed().toLongLong(&ok);
    if (!ok)
        cell.refuse(QStringLiteral(" ist keine ganze Zahl"));
    if (range && (value < range->first || value > range->second))
        cell.refuse(QStringLiteral(" liegt nicht zwischen %1 und %2").arg(range->first).arg(range->second));
    return value;
}

Json booleanOf(const Cell &cell)
{
    const QString lower = cell.text.trimmed().toLower();
    if (lower == u"ja")
        return true;
    if (lower == u"nein")
        return false;
    cell.refuse(QStringLiteral(" muss \"ja\" oder \"nein\" sein"));
}

Json colourOf(const Cell &cell)
{
    QString digits = cell.text.trimmed();
    digits.remove(u'#');
    bool ok = false;
    const quint64 value = digits.toULongLong(&ok, 16);
    if (digits.isEmpty() || !ok)
        cell.refuse(QStringLiteral(" ist keine hexzahl"));
    // Only the low 32 bits count: "#FF00AA33" becomes "ff00aa33", without the hash and in lower
    // case.
    const quint64 argb = value & 0xFFFFFFFFu;
    // The exports write a status without colour as fully transparent: it reads back as no colour.
    if (argb == 0)
        return nullptr;
    return QString::number(argb, 16).toStdString();
}

// A blank text gives an empty list, not a list with one empty entry. Between commas empty pieces
// are kept: "a, ,b" gives "a", "" and "b".
Json commaList(const QString &text)
{
    Json list = Json::array();
    if (text.trimmed().isEmpty())
        return list;
    for (const QString &piece : text.split(u','))
        list.push_back(piece.trimmed().toStdString());
    return list;
}

// A document that cannot be read as a customer gets an empty summary and does not stop the import.
QString summaryOf(const Json &document)
{
    try {
        return CustomerEntity::fromJson(document).toString();
    } catch (const std::exception &) {
        return {};
    }
}

// Reads the document as filled so far, so the attribute for allowedGroups has to come before this
// one; otherwise the answer is true whatever the row says.
bool allowsAllGroups(const Json &document)
{
    return !document.contains("allowedGroups") || !document.at("allowedGroups").is_array() ||
        document.at("allowedGroups").empty();
}

// The price columns of a device row: from the attribute's column to the row's end, each headed by a fault's name.
class PriceColumns
{
public:
    PriceColumns(const CsvImportInput &input, const CsvImportAttribute &prices)
        : m_input(input)
        , m_prices(prices)
        , m_idColumn(idColumnOf(input.attributes))
    { }

    // The device's stored prices with the file's columns laid over them: a fault without a column keeps its
    // prices as stored, and a fault the device had no entry for is added after the stored ones.
    Json convert(const QStringList &row, int rowNumber) const
    {
        const std::optional<Device> existing = existingDevice(row);
        QList<ErrorPrice> prices = existing ? existing->errorPrices.value_or(QList<ErrorPrice>()) : QList<ErrorPrice>();
        // The column is set here, as RowConverter skips a price attribute without one. All columns
        // to its right are tried as prices, and those whose heading names no fault are passed
        // over.
        for (qsizetype column = *m_prices.dataColumn; column < row.size(); ++column) {
            const QString title = m_input.header.value(column);
            const Error *fault = faultOf(title);
            if (!fault)
                continue;
            if (const std::optional<ErrorPrice> price = priceOf(*fault, {row.at(column), rowNumber, title}, prices))
                laidOver(prices, *price);
        }
        // Each price is stored as a string holding its JSON, not as a nested object.
        Json texts = Json::array();
        for (const ErrorPrice &price : prices)
            texts.push_back(dumpJsonString(price.toJson()).toStdString());
        return texts;
    }

private:
    static void laidOver(QList<ErrorPrice> &prices, const ErrorPrice &price)
    {
        const auto stored = std::ranges::find(prices, price.error, &ErrorPrice::error);
        if (stored == prices.end())
            prices.push_back(price);
        else
            *stored = price;
    }

    // A row with an empty or unknown id counts as a new device and starts without stored prices.
    std::optional<Device> existingDevice(const QStringList &row) const
    {
        if (!m_idColumn)
            return std::nullopt;
        const QString id = row.value(*m_idColumn).trimmed();
        for (const Device &device : m_input.devices) {
            if (!id.isEmpty() && device.id == id)
                return device;
        }
        return std::nullopt;
    }

    // Headings match fault names without regard to case or outer spaces; of equal names the first
    // fault wins.
    const Error *faultOf(const QString &title) const
    {
        const QString wanted = title.trimmed().toLower();
        for (const Error &fault : m_input.faults) {
            if (fault.name.trimmed().toLower() == wanted)
                return &fault;
        }
        return nullptr;
    }

    // The fault's price as the cell gives it; none where the stored entry stays as it is (the number 0). Only an
    // empty cell switches the repair off, keeping its stored prices (the export writes a switched-off repair so):
    // a cell that is no price refuses the file rather than dropping prices.
    std::optional<ErrorPrice> priceOf(const Error &fault, const Cell &cell, const QList<ErrorPrice> &stored) const
    {
        const auto before = std::ranges::find(stored, fault.id, &ErrorPrice::error);
        // Starting from the stored entry keeps the price this column does not set. With 49 stored,
        // an empty cell keeps 49 but disables the repair, "59" sets 59 and enables it, and "0"
        // changes nothing. Without a stored entry, an empty cell adds a disabled one and "0" adds
        // none.
        ErrorPrice price = before == stored.end() ? ErrorPrice{fault.id, std::nullopt, std::nullopt, false} : *before;
        price.enabled = !cell.text.trimmed().isEmpty();
        if (!price.enabled)
            return price;
        const std::optional<double> number = readOptionalDecimal(cell.text);
        if (!number)
            cell.refuse(QStringLiteral(" ist kein Preis"));
        if (*number == 0.0)
            return std::nullopt;
        if (m_prices.secondaryAttribute == CsvSecondaryImportAttribute::b2b)
            price.repairPriceB2B = number;
        else
            price.repairPrice = number;
        return price;
    }

    const CsvImportInput &m_input;
    const CsvImportAttribute &m_prices;
    std::optional<int> m_idColumn;
};

// Converts single rows. convert() is const and keeps no state between rows, so several threads can
// share one converter.
class RowConverter
{
public:
    explicit RowConverter(const CsvImportInput &input)
        : m_input(input)
        , m_idColumn(idColumnOf(input.attributes))
    {
        // Every row writes the same keys: converted to the document's UTF-8 once, not once per cell.
        for (const CsvImportAttribute &attribute : input.attributes)
            m_keys.push_back(attribute.key.toStdString());
    }

    Json convert(const QStringList &row, int rowNumber) const
    {
        Json document = Json::object();
        document.get_ref<Json::object_t &>().reserve(std::size_t(m_input.attributes.size()));
        for (qsizetype i = 0; i < m_input.attributes.size(); ++i) {
            const CsvImportAttribute &attribute = m_input.attributes.at(i);
            if (attribute.required && !attribute.dataColumn && !attribute.computed)
                throw UserMessage(QStringLiteral("Pflichtfeld %1 nicht zugeordnet").arg(attribute.label));
            // An attribute without a column leaves no key in the document, not even a null one.
            if (!attribute.dataColumn && !isFilledWithoutColumn(attribute.type))
                continue;
            const Cell cell = cellOf(attribute, row, rowNumber);
            if (isTypedOptional(attribute) && cell.text.trimmed().isEmpty())
                continue;
            // The attributes are worked off in list order, and valueOf() sees the keys written
            // before this one. Summaries and group flags depend on that order.
            document[m_keys[std::size_t(i)]] = valueOf(attribute, cell, row, document);
        }
        return document;
    }

private:
    Cell cellOf(const CsvImportAttribute &attribute, const QStringList &row, int rowNumber) const
    {
        if (attribute.computed || !attribute.dataColumn)
            return {QString(), rowNumber, QString()};
        const int column = *attribute.dataColumn;
        // A row too short for an assigned column is refused here, while the id lookups read a
        // missing cell as empty.
        if (column < 0 || column >= row.size())
            throw UserMessage(
                QStringLiteral("Die Spalte für %1 fehlt in Zeile %2").arg(attribute.label).arg(rowNumber));
        return {row.at(column), rowNumber, m_input.header.value(column)};
    }

    Json valueOf(const CsvImportAttribute &attribute, const Cell &cell, const QStringList &row,
                 const Json &document) const
    {
        switch (attribute.type) {
        case Type::generic:
            return cell.text.toStdString();
        case Type::genericOptional:
            return cell.text.trimmed().isEmpty() ? Json() : Json(cell.text.toStdString());
        case Type::integer:
            return integerOf(cell, attribute.range);
        // Unlike integer, this never refuses: an empty or unreadable cell gives 0.
        case Type::integerOptional: {
            bool ok = false;
            const qint64 value = cell.text.trimmed().toLongLong(&ok);
            return ok ? value : 0;
        }
        case Type::boolean:
            return booleanOf(cell);
        case Type::hexColor:
            return colourOf(cell);
        case Type::kommaList:
            return commaList(cell.text);
        case Type::customerSummary:
            return summaryOf(document).toStdString();
        case Type::allowAllGroups:
            return allowsAllGroups(document);
        case Type::errorPrice:
            // The cell serves only for its row number here, as the price columns are read from the
            // whole row.
            return PriceColumns(m_input, attribute).convert(row, cell.row);
        case Type::keptFromStore:
            return storedValue(attribute, row);
        }
        return nullptr;
    }

    // The value the record of the row's id holds; none for a row without a stored record.
    Json storedValue(const CsvImportAttribute &attribute, const QStringList &row) const
    {
        if (!m_idColumn)
            return nullptr;
        const auto stored = m_input.stored.find(row.value(*m_idColumn).trimmed());
        if (stored == m_input.stored.end())
            return nullptr;
        // A stored record that lacks the key gives null as well, so the key is written in either
        // case.
        return stored->second.value(attribute.key.toStdString(), Json());
    }

    const CsvImportInput &m_input;
    std::optional<int> m_idColumn;
    std::vector<std::string> m_keys;
};

// Counts over all rows and therefore runs before any are converted. Rows too short for the column
// count as unmarked, and a file without rows is refused with a count of 0.
void checkSingular(const CsvImportInput &input)
{
    for (const CsvImportAttribute &attribute : input.attributes) {
        if (attribute.type != Type::boolean || attribute.secondaryAttribute != CsvSecondaryImportAttribute::singular ||
            !attribute.dataColumn)
            continue;
        qsizetype marked = 0;
        for (const QStringList &row : input.rows)
            marked += row.value(*attribute.dataColumn).trimmed().toLower() == u"ja" ? 1 : 0;
        if (marked != 1)
            throw UserMessage(
                QStringLiteral("Es muss genau eine Zeile mit \"ja\" gekennzeichnet werden (aktuell %1)").arg(marked));
    }
}

} // namespace

bool needsStoredRecords(const QList<CsvImportAttribute> &attributes)
{
    // The type alone decides, since such values are filled without a column.
    return std::ranges::any_of(
        attributes, [](const CsvImportAttribute &attribute) { return attribute.type == Type::keptFromStore; });
}

// A price attribute without a column is skipped in conversion, so the devices and faults are not
// needed for it.
bool needsPriceCatalogue(const QList<CsvImportAttribute> &attributes)
{
    for (const CsvImportAttribute &attribute : attributes) {
        if (attribute.type == Type::errorPrice && attribute.dataColumn)
            return true;
    }
    return false;
}

// Below this many rows per thread a file is converted on the calling thread alone.
constexpr qsizetype kRowsPerSlice = 2000;
constexpr qsizetype kMostSlices = 4;

Json csvRowsToDocuments(const CsvImportInput &input)
{
    checkSingular(input);
    const RowConverter converter(input);
    const qsizetype rows = input.rows.size();
    const auto convert = [&converter, &input](qsizetype from, qsizetype to) {
        Json::array_t documents;
        documents.reserve(std::size_t(to - from));
        // Index 0 is row 2 for the user, because the header is row 1.
        for (qsizetype i = from; i < to; ++i)
            documents.push_back(converter.convert(input.rows.at(i), int(i) + 2));
        return documents;
    };
    // A long file is converted in slices on several threads. The slices are taken in row order, so a refusal
    // names the first bad row, as converting row after row would.
    const qsizetype slices = std::clamp<qsizetype>(rows / kRowsPerSlice, 1,
                                                   std::min<qsizetype>(QThread::idealThreadCount(), kMostSlices));
    // Rounded up so that no row is left over: 9001 rows in 4 slices give 2251 each, with 2248 in
    // the last. Below 4000 rows there is one slice and no extra thread; without rows the slice is
    // empty.
    const qsizetype perSlice = (rows + slices - 1) / slices;
    // Declared after the converter on purpose: if a slice throws, these futures are destroyed
    // first and wait for their threads, which still read the converter and the input.
    std::vector<std::future<Json::array_t>> later;
    for (qsizetype from = perSlice; from < rows; from += perSlice)
        later.push_back(std::async(std::launch::async, convert, from, std::min(from + perSlice, rows)));
    // The calling thread converts the first slice itself while the others run.
    Json documents = convert(0, std::min(perSlice, rows));
    documents.get_ref<Json::array_t &>().reserve(std::size_t(rows));
    // get() waits for its slice and rethrows its refusal here, and appending in this order keeps
    // the documents in file order.
    for (std::future<Json::array_t> &slice : later) {
        for (Json &document : slice.get())
            documents.push_back(std::move(document));
    }
    return documents;
}

} // namespace corvalind
