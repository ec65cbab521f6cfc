#pragma once

#include "appwrite/databases.h"
#include "repositories/common/record_page.h"

#include <QString>
#include <QStringList>

#include <qcoro/qcorotask.h>

namespace corvalind {

// The queries of the page at `start`, made from those of the list's page at an offset as a family builds them
// (limit, offset, order and conditions, for start.offset): a cursor page starts next to the first anchor instead
// of at the offset, and the last page runs every order key the other way. The order ends with the document id:
// the backend settles the ties of a list's own keys by creation order whichever way the list runs, so without
// it the list turned round would not be the list read backwards.
QStringList pageQueries(const PageStart &start, const QStringList &offsetPage);

// The page at `start` through `request`, in the list's order. A cursor record deleted since it was shown gives way
// to the next anchor; when none is left, NotFoundError.
QCoro::Task<appwrite::DocumentList> readPage(appwrite::PageRequest request, PageStart start, QStringList offsetPage);

} // namespace corvalind
