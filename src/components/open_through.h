#pragma once

#include "components/notifications.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

namespace corvalind {

// Opens another feature's page through `route` (a hook the application fills) and completes once that page is
// closed, with whether `page` still lives. A hook the application has not filled shows `missing` and opens
// nothing.
template <class Route, class Arguments>
QCoro::Task<bool> openThrough(QWidget *page, Route route, Arguments arguments, QString missing)
{
    if (!route) {
        showErrorNotice(page, missing);
        co_return false;
    }
    QPointer<QWidget> held(page);
    co_await route(page, std::move(arguments));
    co_return !held.isNull();
}

} // namespace corvalind
