#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <utility>

namespace corvalind {

// One page of a list or search: the number of all matching documents, then the records of the page.
template <class Model>
using RecordPage = std::pair<qint64, QList<Model>>;

// The records of one page of a list, unless the caller asks for another count.
inline constexpr int kPageSize = 25;

// The backend reads a page by its offset only up to this one, and stops counting a list's total here.
inline constexpr int kDeepestOffset = 5000;
inline constexpr int kCountedTotal = 5000;

// Where a page of a list starts: at an offset while the backend reaches it; further on right after or right
// before records the list has shown (a cursor), or at the list's end.
struct PageStart
{
    enum class From { offset, after, before, end };

    From from = From::offset;
    int offset = 0;
    // The records a cursor page starts next to, nearest first: the page starts next to the first of them that
    // still exists, since a record deleted after it was shown is no place to start from.
    QStringList anchors{};

    // A page at an offset; every list read by offset alone asks so.
    PageStart(int at = 0) // NOLINT(google-explicit-constructor): an offset is a page start
        : offset(at)
    { }

    // The page after a shown page: `shown` are its records' ids in list order.
    static PageStart after(const QStringList &shown);
    // The page before a shown page.
    static PageStart before(const QStringList &shown);
    // The last page: the first page of the list's order turned round, answered in the list's order.
    static PageStart atEnd();

    bool isCursor() const { return from == From::after || from == From::before; }

    bool operator==(const PageStart &) const = default;
};

inline PageStart PageStart::after(const QStringList &shown)
{
    PageStart start;
    start.from = From::after;
    start.anchors = QStringList(shown.rbegin(), shown.rend());
    return start;
}

inline PageStart PageStart::before(const QStringList &shown)
{
    PageStart start;
    start.from = From::before;
    start.anchors = shown;
    return start;
}

inline PageStart PageStart::atEnd()
{
    PageStart start;
    start.from = From::end;
    return start;
}

} // namespace corvalind
