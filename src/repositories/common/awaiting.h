#pragma once

#include <QString>

#include <qcoro/qcorotask.h>

#include <utility>

namespace corvalind {

// A step whose answer the caller does not need.
template <class Value>
QCoro::Task<void> discard(QCoro::Task<Value> task)
{
    co_await std::move(task);
}

// Runs a step whose failure is only written to the log (at level error: the context, then the failure's text);
// true when it succeeded.
QCoro::Task<bool> logged(QCoro::Task<void> step, QString context);

} // namespace corvalind
