/*
 * Turns the JSON query texts of a list request into one CompiledQuery and refuses what the
 * collection's schema does not allow. compileQueries() bounds and parses the texts and feeds them
 * to a Compiler, which sorts them into selection, paging, order, cursor and filters. A filter is
 * read twice: once to check it and build its Condition, then again to gather search texts, which
 * relies on the first pass. Once the cursor document's values are known, pastCursor() narrows the
 * compiled query to the rows beyond it. resolveColumn() ties attribute keys to stored columns
 * throughout.
 */
#include "server/query/query_compiler.h"

#include "core/utils/document_id.h"
#include "core/utils/iso_date.h"
#include "server/http/api_error.h"
#include "server/http/json_input.h"
#include "server/query/fulltext.h"

#include <set>

namespace corvalind::server {

namespace {

// The error texts below spell out 100, 4096 and 500, so a changed constant needs its message
// changed too; kMaxLimit is filled into its message. kMaxValues holds for each query object by
// itself, also for one nested in and/or.
constexpr int kMaxQueries = 100;
constexpr int kMaxQueryLength = 4096;
constexpr std::size_t kMaxValues = 500;
constexpr qint64 kMaxLimit = 5000;

using Comparison = Condition::Comparison;

QString keyText(const std::string &key) { return QString::fromStdString(key); }

bool isNullValue(const SqlValue &value) { return std::holds_alternative<std::monostate>(value); }

// The rows strictly past `value` in the key's direction. The store sorts nulls first: they come before every
// value going up, after every value going down.
Condition pastValue(const OrderKey &key, const SqlValue &value)
{
    // Going down, nulls are the last rows, so nothing lies past one on this key; going up, every
    // row with a value does. Other null rows are level with this one, and pastCursor() handles
    // them through the next key.
    if (isNullValue(value))
        return key.descending ? Condition::never() : Condition::isNotNull(key.column);
    // Going up, the nulls lie before the value and must stay out, and in SQL a comparison with
    // null is not true, so this alone excludes them. For null, 3, 5 the rows past 3 are just 5.
    if (!key.descending)
        return Condition::compare(key.column, Comparison::Greater, value);
    // Going down, nulls follow the smallest value and have to be named, because Less does not find
    // them. For 5, 3, null the row past 3 is the null one.
    return Condition::anyOf({Condition::compare(key.column, Comparison::Less, value), Condition::isNull(key.column)});
}

// A bound on the first key alone that an index on it can seek to; none where the condition gives no range.
std::optional<Condition> seekBound(const OrderKey &key, const SqlValue &value)
{
    // Going down from a null only nulls are left, which is one range. Going up from a null every
    // row is level or past, so there is nothing to bound.
    if (isNullValue(value))
        return key.descending ? std::optional<Condition>(Condition::isNull(key.column)) : std::nullopt;
    // What is left here is the smaller or equal values together with the nulls, which is two
    // ranges and no single seek.
    if (key.descending)
        return std::nullopt;
    // Equal values are included because rows level with the cursor on this key can still follow it
    // on a later one.
    return Condition::compare(key.column, Comparison::GreaterOrEqual, value);
}

// Collects the queries of one request. add() is called for each in turn, then finish() once, since
// it moves the collected state out. The collection is held by reference and must outlive the
// compiler.
class Compiler
{
public:
    explicit Compiler(const Collection &collection)
        : m_collection(collection)
    { }

    void add(const Json &query)
    {
        const std::string method = methodOf(query);
        if (method == "select")
            return addSelect(query);
        if (method == "limit")
            return addLimit(query);
        if (method == "offset")
            return addOffset(query);
        if (method == "orderAsc" || method == "orderDesc")
            return addOrder(query, method == "orderDesc");
        if (method == "cursorAfter" || method == "cursorBefore")
            return addCursor(query, method == "cursorBefore");
        // The order matters: filter() throws on a malformed query, and collectSearch() then reads
        // attributes and values without checking them again.
        m_filters.push_back(filter(query));
        collectSearch(query);
    }

    CompiledQuery finish()
    {
        // Top-level filters are joined by And, also a single one. Without filters the condition
        // keeps its default and accepts every row.
        if (!m_filters.empty())
            m_result.condition = Condition::allOf(std::move(m_filters));
        // Added as the last key whatever was asked for, so rows that tie on the requested keys
        // still have a fixed order. Ordering by one attribute therefore gives two keys, and
        // pastCursor() needs a value for both.
        m_result.order.push_back({QStringLiteral("seq"), false});
        if (!m_limitSet)
            m_result.limit = 25;
        return std::move(m_result);
    }

private:
    static std::string methodOf(const Json &query)
    {
        if (!query.is_object() || !query.contains("method") || !query["method"].is_string())
            throw ApiError::invalidQuery(QStringLiteral("Syntax error"));
        return query["method"].get<std::string>();
    }

    static const Json &valuesOf(const Json &query)
    {
        // Static because a reference to it is returned. Missing values count as an empty list, so
        // the caller's own count check decides whether that is an error.
        static const Json empty = Json::array();
        if (!query.contains("values"))
            return empty;
        const Json &values = query["values"];
        if (!values.is_array())
            throw ApiError::invalidQuery(QStringLiteral("Syntax error"));
        if (values.size() > kMaxValues)
            throw ApiError::argumentInvalid(
                QStringLiteral("Invalid `queries` param: a query may hold at most 500 values."));
        return values;
    }

    ColumnRef column(const Json &query, const QString &method) const
    {
        if (!query.contains("attribute") || !query["attribute"].is_string())
            throw ApiError::invalidQuery(QStringLiteral("Syntax error"));
        const std::string key = query["attribute"].get<std::string>();
        // The schema decides which keys exist, and only columns made from a key found there go
        // into a condition.
        const auto ref = resolveColumn(m_collection, key);
        if (!ref)
            throw ApiError::invalidQuery(QStringLiteral("Attribute not found in schema: ") + keyText(key));
        // Maps can only be tested for null. Array attributes pass here and are refused by
        // requireScalar() where a method cannot take them.
        if (ref->kind == ColumnRef::Kind::Map && method != u"isNull" && method != u"isNotNull")
            throw ApiError::invalidQuery(
                QStringLiteral("Cannot query %1 on attribute \"%2\"").arg(method, keyText(key)));
        return *ref;
    }

    // The value as the store compares it: folded texts, instants for datetimes, 0/1 for booleans.
    SqlValue comparable(const ColumnRef &ref, const Json &value, bool element = false) const
    {
        // A JSON null fails the type check of each kind, so null rows are reached through isNull
        // and not through equal.
        const auto invalid = [] {
            return ApiError::invalidQuery(QStringLiteral("Query value is invalid for attribute"));
        };
        switch (ref.kind) {
        case ColumnRef::Kind::Text:
            if (!value.is_string())
                throw invalid();
            // Elements of an array keep their case, because resolveColumn() gives arrays no folded
            // column. On a plain attribute Anna is folded before it is compared, so it also finds
            // ANNA.
            return element ? toQString(value.get<std::string>()) : foldCase(toQString(value.get<std::string>()));
        case ColumnRef::Kind::ExactText:
            if (!value.is_string())
                throw invalid();
            return toQString(value.get<std::string>());
        case ColumnRef::Kind::Integer:
            // A number written as 3.0 is refused for an integer attribute, while a double
            // attribute also takes a plain 3.
            if (!value.is_number_integer())
                throw invalid();
            return value.get<qint64>();
        case ColumnRef::Kind::Double:
            if (!value.is_number())
                throw invalid();
            return value.get<double>();
        case ColumnRef::Kind::Boolean:
            if (!value.is_boolean())
                throw invalid();
            return qint64(value.get<bool>() ? 1 : 0);
        case ColumnRef::Kind::Datetime: {
            if (!value.is_string())
                throw invalid();
            const auto ms = datetimeMs(toQString(value.get<std::string>()));
            if (!ms)
                throw invalid();
            return *ms;
        }
        case ColumnRef::Kind::Map:
            break;
        }
        throw invalid();
    }

    Condition anyOf(const ColumnRef &ref, const Json &values, Comparison comparison) const
    {
        // A query with several values means that one of them is enough: equal with "a" and "b"
        // becomes an Or of two comparisons. With one value it is an Or with a single part.
        std::vector<Condition> parts;
        for (const auto &value : values)
            parts.push_back(Condition::compare(ref.compareColumn, comparison, comparable(ref, value)));
        return Condition::anyOf(std::move(parts));
    }

    static void requireCount(const Json &values, std::size_t count, const QString &method)
    {
        if (values.size() != count)
            throw ApiError::invalidQuery(QStringLiteral("%1 queries require exactly %2 value%3.")
                                             .arg(method)
                                             .arg(count)
                                             .arg(count == 1 ? QString() : QStringLiteral("s")));
    }

    static void requireScalar(const ColumnRef &ref, const QString &method)
    {
        if (ref.array)
            throw ApiError::invalidQuery(QStringLiteral("Cannot query %1 on an array attribute.").arg(method));
    }

    Condition filter(const Json &query) const
    {
        const std::string methodName = methodOf(query);
        const QString method = QString::fromStdString(methodName);
        const Json &values = valuesOf(query);
        // Handled before column() is called, because and/or carry no attribute and would be
        // refused there.
        if (method == u"and" || method == u"or")
            return nested(values, method);
        const ColumnRef ref = column(query, method);
        // The null tests come before the checks on values and arrays, so they work for arrays and
        // maps and ignore values that were sent along.
        if (method == u"isNull")
            return Condition::isNull(ref.compareColumn);
        if (method == u"isNotNull")
            return Condition::isNotNull(ref.compareColumn);
        if (method == u"equal") {
            requireScalar(ref, method);
            if (values.empty())
                throw ApiError::invalidQuery(QStringLiteral("Equal queries require at least one value."));
            return anyOf(ref, values, Comparison::Equal);
        }
        // The same method means two things: on an array an element has to equal one of the values,
        // on a text one of the values has to occur somewhere in it.
        if (method == u"contains") {
            if (values.empty())
                throw ApiError::invalidQuery(QStringLiteral("Contains queries require at least one value."));
            return ref.array ? containsElement(ref, values) : containsText(ref, values);
        }
        static const std::map<QString, Comparison> comparisons{
            {QStringLiteral("notEqual"), Comparison::NotEqual},
            {QStringLiteral("lessThan"), Comparison::Less},
            {QStringLiteral("lessThanEqual"), Comparison::LessOrEqual},
            {QStringLiteral("greaterThan"), Comparison::Greater},
            {QStringLiteral("greaterThanEqual"), Comparison::GreaterOrEqual}};
        if (const auto found = comparisons.find(method); found != comparisons.end()) {
            requireScalar(ref, method);
            requireCount(values, 1, method);
            // The count is known to be 1 here, so the Or that anyOf() builds has a single part.
            return anyOf(ref, values, found->second);
        }
        if (method == u"between") {
            requireScalar(ref, method);
            requireCount(values, 2, method);
            // Both ends belong to the range: between 10 and 20 keeps 10 and 20. The first value is
            // taken as the lower one, and the two are not swapped.
            return Condition::between(ref.compareColumn, comparable(ref, values[0]), comparable(ref, values[1]));
        }
        if (method == u"search")
            return search(query, ref, values);
        if (method == u"startsWith" || method == u"endsWith") {
            requireScalar(ref, method);
            requireCount(values, 1, method);
            if (ref.kind != ColumnRef::Kind::Text && ref.kind != ColumnRef::Kind::ExactText)
                throw ApiError::invalidQuery(QStringLiteral("Cannot query %1 on a non-text attribute.").arg(method));
            SqlValue affix = comparable(ref, values[0]);
            return method == u"startsWith" ? Condition::startsWith(ref.compareColumn, std::move(affix))
                                           : Condition::endsWith(ref.compareColumn, std::move(affix));
        }
        throw ApiError::invalidQuery(QStringLiteral("Invalid query method: ") + method);
    }

    // Only keys of a fulltext index can be searched, as on the real service.
    Condition search(const Json &query, const ColumnRef &ref, const Json &values) const
    {
        const std::string key = query["attribute"].get<std::string>();
        if (ref.array || !m_collection.isSearchKey(key))
            throw ApiError::invalidQuery(
                QStringLiteral("Searching by attribute \"%1\" requires a fulltext index.").arg(keyText(key)));
        requireCount(values, 1, QStringLiteral("search"));
        if (!values[0].is_string())
            throw ApiError::invalidQuery(QStringLiteral("Query value is invalid for attribute"));
        // A value without a single letter or number, such as "***", leaves no words. It is not
        // refused: fulltextMatches() answers false for it, so it finds nothing.
        return Condition::search(ref.compareColumn,
                                 encodeFulltext(parseFulltext(toQString(values[0].get<std::string>()))));
    }

    Condition containsText(const ColumnRef &ref, const Json &values) const
    {
        if (ref.kind != ColumnRef::Kind::Text && ref.kind != ColumnRef::Kind::ExactText)
            throw ApiError::invalidQuery(QStringLiteral("Cannot query contains on a non-text attribute."));
        std::vector<Condition> parts;
        for (const auto &value : values)
            parts.push_back(Condition::containsText(ref.compareColumn, comparable(ref, value)));
        return Condition::anyOf(std::move(parts));
    }

    Condition containsElement(const ColumnRef &ref, const Json &values) const
    {
        std::vector<SqlValue> elements;
        for (const auto &value : values)
            elements.push_back(comparable(ref, value, true));
        // Takes the column that holds the array itself, matched by values converted with element
        // set to true, so both sides are unfolded.
        return Condition::hasElement(ref.valueColumn, std::move(elements));
    }

    // A filter of and/or may hold its queries as JSON texts.
    static Json innerQuery(const Json &value)
    {
        if (!value.is_string())
            return value;
        // The view points into the string held by `value`, which outlives the parsing.
        auto parsed = parseUntrustedJson(QByteArrayView(value.get_ref<const std::string &>()));
        if (!parsed)
            throw ApiError::invalidQuery(QStringLiteral("Syntax error"));
        return std::move(*parsed);
    }

    // Called for valid top-level filters only: the conjuncts of `and` each on their own.
    void collectSearch(const Json &query)
    {
        // Each conjunct adds a list of its own to the result. A document has to satisfy every list
        // but needs only one text of each: contains "Ann" and a search for red shoe, joined by
        // `and`, give the lists {ann} and {red, shoe}.
        if (query["method"] == "and") {
            for (const auto &value : query["values"])
                collectSearch(innerQuery(value));
        } else if (auto found = needles(query)) {
            m_result.search.push_back(std::move(*found));
        }
    }

    // Texts of which a matching document's search text holds at least one; none when the filter does not
    // bound the search text (a key outside the search index, another method, a negation).
    std::optional<std::vector<QString>> needles(const Json &query) const
    {
        const std::string method = query["method"].get<std::string>();
        if (method == "contains") {
            const std::string key = query["attribute"].get<std::string>();
            if (!m_collection.isSearchKey(key))
                return std::nullopt;
            std::vector<QString> found;
            // Folded like the search text they are looked up in. The strings can be read unchecked
            // because filter() has accepted the query.
            for (const auto &value : query["values"])
                found.push_back(foldCase(toQString(value.get<std::string>())));
            return found;
        }
        if (method == "search") {
            const FulltextQuery search = parseFulltext(toQString(query["values"][0].get<std::string>()));
            // Without words there is no text to look for, and an empty list would read as a filter
            // that no document can meet.
            if (search.words.empty())
                return std::nullopt;
            if (!search.phrase) // any one of the words
                return search.words;
            // every word of a phrase: its longest bounds the most
            return std::vector<QString>{
                *std::max_element(search.words.begin(), search.words.end(),
                                  [](const QString &a, const QString &b) { return a.size() < b.size(); })};
        }
        // Reached for an `and` inside an `or`, as collectSearch() splits the top-level ones
        // itself. The first part that gives texts is enough, since a matching document has to
        // satisfy that part anyway.
        if (method == "and") { // any one part bounds the whole
            for (const auto &value : query["values"]) {
                if (auto found = needles(innerQuery(value)))
                    return found;
            }
            return std::nullopt;
        }
        if (method != "or")
            return std::nullopt;
        std::vector<QString> found;
        for (const auto &value : query["values"]) {
            auto part = needles(innerQuery(value));
            // One alternative without a bound removes the bound of the whole: with contains "ann"
            // or equal 3 on another key, a document can match through the 3 and hold no ann.
            if (!part)
                return std::nullopt;
            for (QString &needle : *part) {
                // Alternatives often share a text, and a repeated one would add nothing to the
                // bound.
                if (std::find(found.begin(), found.end(), needle) == found.end())
                    found.push_back(std::move(needle));
            }
        }
        return found;
    }

    Condition nested(const Json &values, const QString &method) const
    {
        if (values.size() < 2)
            throw ApiError::invalidQuery(QStringLiteral("%1 queries require at least two queries.").arg(method));
        std::vector<Condition> parts;
        for (const auto &value : values) {
            const Json inner = innerQuery(value);
            const std::string innerMethod = methodOf(inner);
            // These are the methods that add() handles apart from filters. A new one there belongs
            // in this list too, or it is refused with a message about its attribute or method
            // instead.
            static const std::set<std::string> notFilters{"select",    "limit",       "offset",      "orderAsc",
                                                          "orderDesc", "cursorAfter", "cursorBefore"};
            if (notFilters.count(innerMethod))
                throw ApiError::invalidQuery(QStringLiteral("%1 queries can only contain filter queries.").arg(method));
            // filter() calls nested() again for an and/or inside this one, so groups may be
            // nested.
            parts.push_back(filter(inner));
        }
        return method == u"and" ? Condition::allOf(std::move(parts)) : Condition::anyOf(std::move(parts));
    }

    void addSelect(const Json &query)
    {
        const Json &values = valuesOf(query);
        if (values.empty())
            throw ApiError::invalidQuery(QStringLiteral("Select queries require at least one value."));
        std::vector<std::string> keys;
        for (const auto &value : values) {
            if (!value.is_string())
                throw ApiError::invalidQuery(QStringLiteral("Syntax error"));
            const std::string key = value.get<std::string>();
            static const std::set<std::string> system{"$id",         "$createdAt",    "$updatedAt", "$permissions",
                                                      "$databaseId", "$collectionId", "*"};
            // The names starting with $ and the star are accepted without a schema entry; other
            // keys must be attributes of the collection.
            if (!system.count(key) && !m_collection.attribute(key))
                throw ApiError::invalidQuery(QStringLiteral("Attribute not found in schema: ") + keyText(key));
            keys.push_back(key);
        }
        // Left unset while there is no select query, so the reader can tell "nothing selected"
        // apart from a list. Several select queries add up, and repeated keys are kept.
        if (!m_result.select)
            m_result.select.emplace();
        m_result.select->insert(m_result.select->end(), keys.begin(), keys.end());
    }

    static qint64 singleInteger(const Json &query, qint64 minimum, const QString &method)
    {
        const Json &values = valuesOf(query);
        if (values.size() != 1 || !values[0].is_number_integer())
            throw ApiError::invalidQuery(QStringLiteral("Invalid %1 param").arg(method));
        const qint64 value = values[0].get<qint64>();
        // The upper bound serves both callers, so an offset also ends at 5000; they differ in the
        // minimum, 1 for a limit and 0 for an offset.
        if (value < minimum || value > kMaxLimit)
            throw ApiError::invalidQuery(QStringLiteral("Invalid %1 param: value must be between %2 and %3")
                                             .arg(method)
                                             .arg(minimum)
                                             .arg(kMaxLimit));
        return value;
    }

    void addLimit(const Json &query)
    {
        const qint64 value = singleInteger(query, 1, QStringLiteral("limit"));
        // The first limit counts: 10 followed by 50 gives 10. A later one is still checked, so an
        // invalid one fails the request even though its value would be ignored.
        if (!m_limitSet) {
            m_result.limit = value;
            m_limitSet = true;
        }
    }

    void addOffset(const Json &query)
    {
        const qint64 value = singleInteger(query, 0, QStringLiteral("offset"));
        if (!m_offsetSet) {
            m_result.offset = value;
            m_offsetSet = true;
        }
    }

    void addOrder(const Json &query, bool descending)
    {
        const ColumnRef ref = column(query, descending ? QStringLiteral("orderDesc") : QStringLiteral("orderAsc"));
        if (ref.array || ref.kind == ColumnRef::Kind::Map)
            throw ApiError::invalidQuery(QStringLiteral("Cannot order by an array attribute."));
        // Keys are ranked in the order of their queries. Sorting uses the comparison column, so
        // texts sort by their folded form and datetimes by their instant.
        m_result.order.push_back({ref.compareColumn, descending});
    }

    // As on the real service, the first cursor counts; its document is looked up when the list is read. A value
    // that cannot be an id is refused before that.
    void addCursor(const Json &query, bool before)
    {
        const Json &values = valuesOf(query);
        // Everything but exactly one string becomes an empty id and is left to the id check to
        // refuse.
        const QString id = values.size() == 1 && values[0].is_string() ? toQString(values[0].get<std::string>())
                                                                       : QString();
        if (!isValidDocumentId(id))
            throw ApiError::invalidCursor();
        if (!m_result.cursor)
            m_result.cursor = Cursor{id, before};
    }

    const Collection &m_collection;
    CompiledQuery m_result;
    // The top-level filters in the order they came, moved into the result's condition by finish().
    std::vector<Condition> m_filters;
    bool m_limitSet = false;
    bool m_offsetSet = false;
};

} // namespace

CompiledQuery pastCursor(const CompiledQuery &query, const std::vector<SqlValue> &position)
{
    CompiledQuery sought = query;
    // Reading towards the front of the list turns every key around, the closing seq included, so
    // that the limit takes the rows nearest to the cursor rather than the first of the list. The
    // rows then come in the reverse of the list's order.
    if (query.cursor && query.cursor->before) {
        for (OrderKey &key : sought.order)
            key.descending = !key.descending;
    }
    const std::vector<OrderKey> &order = sought.order;
    // Past the cursor on the first key, or level with it there and past it on the rest: built from the last key
    // (the creation order, which never ties) outwards.
    std::optional<Condition> keyset;
    // For x and seq going up and the position 5, 12 this builds: x > 5, or x same as 5 and seq >
    // 12. `position` must hold one value for each order key in the same order; at() throws when it
    // is too short.
    for (std::size_t i = order.size(); i-- > 0;) {
        Condition past = pastValue(order[i], position.at(i));
        if (keyset) {
            // Same is used because two nulls have to count as level here, which a plain Equal in
            // SQL does not give.
            Condition level = Condition::compare(order[i].column, Comparison::Same, position[i]);
            keyset = Condition::anyOf({std::move(past), Condition::allOf({std::move(level), std::move(*keyset)})});
        } else {
            keyset = std::move(past);
        }
    }
    if (!keyset)
        return sought;
    // The bound repeats what the keyset condition already implies and changes no result. It gives
    // the store one plain range, x >= 5 in the example, next to an Or. With a single key the
    // keyset has no such Or around it.
    if (order.size() > 1) {
        if (auto bound = seekBound(order.front(), position.front()))
            sought.condition.conjoin(std::move(*bound));
    }
    sought.condition.conjoin(std::move(*keyset));
    return sought;
}

std::optional<qint64> datetimeMs(const QString &text)
{
    // Blank text, unreadable text and an invalid date all give none, which comparable() turns into
    // a refused query.
    if (text.trimmed().isEmpty())
        return std::nullopt;
    const auto parsed = parseIsoDate(text);
    if (!parsed || !parsed->isValid())
        return std::nullopt;
    return parsed->toMSecsSinceEpoch();
}

std::optional<ColumnRef> resolveColumn(const Collection &collection, const std::string &key)
{
    using Kind = ColumnRef::Kind;
    // The built-in keys have fixed columns and are tried before the schema. For the two times the
    // first column holds the stored value and the second the instant that is compared.
    if (key == "$id")
        return ColumnRef{Kind::ExactText, false, QStringLiteral("id"), QStringLiteral("id")};
    if (key == "$createdAt")
        return ColumnRef{Kind::Datetime, false, QStringLiteral("created_at"), QStringLiteral("created_ms")};
    if (key == "$updatedAt")
        return ColumnRef{Kind::Datetime, false, QStringLiteral("updated_at"), QStringLiteral("updated_ms")};
    const Attribute *attribute = collection.attribute(key);
    if (!attribute)
        return std::nullopt;
    const QString value = QStringLiteral("v_") + keyText(key);
    // A string attribute name is stored in v_name and compared in f_name, a datetime due in v_due
    // and t_due. For the other types, and for arrays of every type, both columns are the same v_
    // column.
    ColumnRef ref{Kind::Text, attribute->array, value, value};
    switch (attribute->type) {
    case AttributeType::String:
        ref.kind = Kind::Text;
        if (!attribute->array)
            ref.compareColumn = QStringLiteral("f_") + keyText(key);
        break;
    case AttributeType::Integer:
        ref.kind = Kind::Integer;
        break;
    case AttributeType::Double:
        ref.kind = Kind::Double;
        break;
    case AttributeType::Boolean:
        ref.kind = Kind::Boolean;
        break;
    case AttributeType::Datetime:
        ref.kind = Kind::Datetime;
        if (!attribute->array)
            ref.compareColumn = QStringLiteral("t_") + keyText(key);
        break;
    case AttributeType::Map:
        ref.kind = Kind::Map;
        break;
    }
    return ref;
}

QString storedColumn(const Collection &collection, const std::string &key)
{
    // The key must be known to the collection: for another one value() throws
    // std::bad_optional_access.
    return resolveColumn(collection, key).value().valueColumn;
}

CompiledQuery compileQueries(const Collection &collection, const QStringList &queries)
{
    if (queries.size() > kMaxQueries)
        throw ApiError::argumentInvalid(QStringLiteral("Invalid `queries` param: at most 100 queries are allowed."));
    Compiler compiler(collection);
    for (const QString &text : queries) {
        // Checked before parsing, so an overlong text costs no parse. The first query that fails
        // throws and ends the compilation, so the caller does not get a partly compiled result.
        if (text.size() > kMaxQueryLength)
            throw ApiError::argumentInvalid(
                QStringLiteral("Invalid `queries` param: a query may be at most 4096 characters long."));
        const auto parsed = parseUntrustedJson(text.toUtf8());
        if (!parsed)
            throw ApiError::invalidQuery(QStringLiteral("Syntax error"));
        compiler.add(*parsed);
    }
    return compiler.finish();
}

} // namespace corvalind::server
