#pragma once

#include <QList>
#include <QtGlobal>

#include <utility>

namespace corvalind {

// One page of a list or search: the number of all matching documents, then the records of the page.
template <class Model>
using RecordPage = std::pair<qint64, QList<Model>>;

// The records of one page of a list, unless the caller asks for another count.
inline constexpr int kPageSize = 25;

} // namespace corvalind
