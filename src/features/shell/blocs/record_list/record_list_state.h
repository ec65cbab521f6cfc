#pragma once

#include "core/utils/file_output.h"
#include "features/shell/blocs/record_list/list_paging.h"

#include <QList>
#include <QString>

#include <optional>

namespace corvalind {

// What a record list is doing or has just done.
enum class RecordListStatus { loading, loaded, error, csvSuccess };

// No filter beyond the search: the lists of most families.
struct NoListFilter
{
    bool operator==(const NoListFilter &) const = default;
};

// The state of one of the record lists (customers, devices, faults, ...): the page shown with its search and
// place, the rows of the last export and the text of the last failure. The list table reads `status`,
// `data`, `totalDocumentCount`, `offset`, `paging` and `query` by these names. `Filter` carries what a family adds
// to the search (the customer list's supplier switch); it survives every load, also a failed one.
template <typename Record, typename Filter = NoListFilter>
struct RecordListState
{
    RecordListStatus status = RecordListStatus::loading;
    std::optional<QList<Record>> data{};
    std::optional<int> totalDocumentCount = 0;
    std::optional<int> offset = 0;
    ListPaging paging{};
    std::optional<QString> query{};
    Filter filter{};
    std::optional<CsvRows> csvData{};
    std::optional<QString> message{};

    // The status; the page, its search and the filter stay, csvData and message keep their value unless
    // given. Exports use it; loads build their states anew.
    RecordListState copyWith(RecordListStatus next, std::optional<CsvRows> rows = std::nullopt,
                             std::optional<QString> text = std::nullopt) const
    {
        RecordListState copy = *this;
        copy.status = next;
        if (rows)
            copy.csvData = std::move(rows);
        if (text)
            copy.message = std::move(text);
        return copy;
    }

    bool operator==(const RecordListState &) const = default;
};

// The offset a page request loads: none and negative ones are 0; one beyond the shown total (none counts as
// 0) that is 25 or more goes one page back, so a page emptied by deletions falls back to the one before.
int resolveListOffset(std::optional<int> requested, std::optional<int> total);

// The search a page request runs: the request's own, else the one shown, else none (the empty text).
QString resolveListQuery(const std::optional<QString> &requested, const std::optional<QString> &shown);

// The German failure texts of the lists.
namespace record_list_texts {
// "Die Kunden konnten nicht geladen werden."
QString loadFailed(const QString &plural);
// "CSV Datei konnte nicht erstellt werden (<detail>)"
QString exportFailed(const QString &detail);
inline const QString kUnknownFailure = QStringLiteral("Es ist ein unbekannter Fehler aufgetreten");
} // namespace record_list_texts

} // namespace corvalind
