#pragma once

// A paging control's turn by name, for the traces and recorded calls of the list tests.
#include "core/utils/page_turn.h"

#include <QString>

namespace corvalind::testing {

inline QString pageTurnName(PageTurn turn)
{
    switch (turn) {
    case PageTurn::first:
        return QStringLiteral("first");
    case PageTurn::previous:
        return QStringLiteral("previous");
    case PageTurn::next:
        return QStringLiteral("next");
    case PageTurn::last:
        return QStringLiteral("last");
    case PageTurn::again:
        break;
    }
    return QStringLiteral("again");
}

} // namespace corvalind::testing
