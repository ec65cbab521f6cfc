#pragma once

#include "components/custom_text_field.h"
#include "core/logger.h"

#include <QList>
#include <QVariant>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>
#include <utility>

class QWidget;

namespace corvalind {

// How a field that chooses one record from its suggestions follows the page. The page keeps the chosen record
// (in its state holder); the field tells it what the user did.
struct ChoiceFieldHooks
{
    std::function<void()> typed{}; // the text changed, so no record counts as chosen any more
    std::function<bool()> chosen{}; // whether a record is chosen now
    std::function<void(std::optional<QVariant>)> choose{}; // takes a record, or nobody; the text follows
    std::function<void()> next{}; // moves the focus on after a pick
    std::function<bool()> editable{}; // absent: always
    bool nextAfterNobody = true; // picking the row without a record moves the focus on too
};

// The field with `options` whose typing, leaving and picking follow `hooks`: leaving takes the highlighted
// suggestion; leaving a text that names no suggestion (the create row, the row without a record) empties the field
// and chooses nobody;
// passing through the empty field while nobody is chosen changes nothing.
CustomTextField *makeChoiceField(CustomTextFieldOptions options, ChoiceFieldHooks hooks, QWidget *parent = nullptr);

// A found page of records (how many match, the first of them) as a field's suggestions.
template <class Count, class Record>
SuggestionResult suggestionsOf(const std::pair<Count, QList<Record>> &page)
{
    SuggestionResult result;
    result.total = int(page.first);
    for (const Record &record : page.second)
        result.items << QVariant::fromValue(record);
    return result;
}

// The suggestions of a search; a failed search is logged after `what` and offers none.
template <class Page>
QCoro::Task<SuggestionResult> suggestionsOrNone(QCoro::Task<Page> search, QString what)
{
    try {
        const Page page = co_await std::move(search);
        co_return suggestionsOf(page);
    } catch (const std::exception &error) {
        logger().error(what + QString::fromUtf8(error.what()));
    } catch (...) {
        logger().error(what);
    }
    co_return SuggestionResult{};
}

// A chosen record as the field's selected item, or none.
template <class Record>
std::optional<QVariant> itemOf(const std::optional<Record> &record)
{
    return record ? std::optional(QVariant::fromValue(*record)) : std::nullopt;
}

// The record a suggestion holds, or nobody.
template <class Record>
std::optional<Record> recordOf(const std::optional<QVariant> &item)
{
    return item ? std::optional<Record>(item->value<Record>()) : std::nullopt;
}

} // namespace corvalind
