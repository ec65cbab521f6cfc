#pragma once

// How the list table reads a list state: by the names every list state shares (`status`, `data`,
// `offset`, `totalDocumentCount`, `query`), each of which may be a plain value or an optional one.

#include "components/data_table_types.h"

#include <QList>

#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace corvalind {

namespace detail {

template <typename T>
struct IsOptional : std::false_type
{ };
template <typename T>
struct IsOptional<std::optional<T>> : std::true_type
{ };

template <typename T, typename Fallback>
auto valueOr(const T &value, Fallback fallback)
{
    if constexpr (IsOptional<T>::value)
        return value.value_or(fallback);
    else
        return value;
}

template <typename T>
std::optional<QString> optionalText(const T &value)
{
    if constexpr (IsOptional<T>::value)
        return value ? std::optional<QString>(QString(*value)) : std::nullopt;
    else
        return QString(value);
}

template <typename Data>
struct RecordsOf
{
    using type = typename Data::value_type;
};
template <typename Data>
struct RecordsOf<std::optional<Data>>
{
    using type = typename Data::value_type;
};

} // namespace detail

// The record type of a list state: the element type of its `data`.
template <typename State>
using ListRecord = typename detail::RecordsOf<std::remove_cvref_t<decltype(std::declval<State>().data)>>::type;

// The records of the page; a missing list counts as empty.
template <typename State>
QList<ListRecord<State>> listRecords(const State &state)
{
    return detail::valueOr(state.data, QList<ListRecord<State>>{});
}

// Why the list could not be read, when it was not: a state that is not loading and holds no list (every list
// state starts loading, and a load that fails leaves the list out) failed with its `message`, if it has one.
template <typename State>
std::optional<QString> listFailure(const State &state, bool loading)
{
    if constexpr (detail::IsOptional<std::remove_cvref_t<decltype(state.data)>>::value) {
        if (loading || state.data)
            return std::nullopt;
        if constexpr (requires { state.message; })
            return detail::optionalText(state.message).value_or(QString());
        else
            return QString();
    } else {
        return std::nullopt;
    }
}

// The table's reading of the state: loading while `status` equals `loadingStatus`; missing counts are 0.
template <typename State, typename Status>
DataTablePage readListState(const State &state, const Status &loadingStatus)
{
    DataTablePage page;
    page.loading = state.status == loadingStatus;
    page.offset = int(detail::valueOr(state.offset, 0));
    page.totalDocumentCount = int(detail::valueOr(state.totalDocumentCount, 0));
    page.query = detail::optionalText(state.query);
    page.rowCount = int(listRecords(state).size());
    page.failure = listFailure(state, page.loading);
    return page;
}

// Turns the screen's record callbacks into the table's row callbacks over this page's records.
template <typename Record>
RowCallbacks rowCallbacksFor(QList<Record> records, RecordCallbacks<Record> callbacks)
{
    auto shared = std::make_shared<const QList<Record>>(std::move(records));
    auto at = [shared](int row) -> const Record & { return shared->at(row); };
    RowCallbacks rows;
    if (callbacks.cellGenerator)
        rows.cellGenerator = [at, f = callbacks.cellGenerator](const int &row) { return f(at(row)); };
    if (callbacks.colorGenerator)
        rows.colorGenerator = [at, f = callbacks.colorGenerator](const int &row, bool hovered) {
            return f(at(row), hovered);
        };
    if (callbacks.addElement)
        rows.addElement = [at, f = callbacks.addElement](std::optional<int> row) {
            f(row ? std::optional<Record>(at(*row)) : std::nullopt);
        };
    if (callbacks.selectElement)
        rows.selectElement = [at, f = callbacks.selectElement](const int &row) { f(at(row)); };
    if (callbacks.isSelected)
        rows.isSelected = [at, f = callbacks.isSelected](const int &row) { return f(at(row)); };
    return rows;
}

} // namespace corvalind
