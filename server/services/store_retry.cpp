/*
 * Tries a store write from a coroutine until it is taken: a helper turns the busy error into
 * false, and the loop sleeps between tries without blocking the thread.
 */
#include "server/services/store_retry.h"

#include "server/http/api_error.h"

#include <qcoro/qcorotimer.h>

#include <chrono>

namespace corvalind::server {

namespace {

// Runs `write`; false when the store refused it for now.
bool tryStoreWrite(const std::function<void()> &write)
{
    try {
        write();
        return true;
    } catch (const ApiError &error) {
        if (error.code() != ApiError::storeBusy().code())
            throw;
        return false;
    }
}

} // namespace

// Both arguments are taken by value because the coroutine frame must own them across the pauses.
QCoro::Task<bool> writeWhenStoreTakes(std::function<void()> write, QPointer<const QObject> alive)
{
    constexpr std::chrono::milliseconds kRetry(100);
    while (!tryStoreWrite(write)) {
        QCoro::Task<> pause = QCoro::sleepFor(kRetry);
        co_await std::move(pause);
        if (!alive)
            co_return false;
    }
    co_return true;
}

} // namespace corvalind::server
