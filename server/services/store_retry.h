#pragma once

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <functional>

namespace corvalind::server {

// Runs `write` until the store takes it: one refused for now, because another work holds the store for long
// (ApiError::storeBusy()), is tried again a tenth of a second later, so what the server meant to keep is not lost
// and the event loop serves everyone else meanwhile. Any other failure is thrown. Gives up, answering false, once
// `alive` is gone: what `write` uses may have gone with it. The first try runs before the call returns: a task
// that is ready then was taken or failed for good.
QCoro::Task<bool> writeWhenStoreTakes(std::function<void()> write, QPointer<const QObject> alive);

} // namespace corvalind::server
