#pragma once

// QCoro::waitFor loses an exception thrown after the task's first suspension and then never
// returns. Tests wait through this instead: the exception reaches the test as thrown.

#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace corvalind::testing {

namespace detail {

// What the task gave or threw, returned by value: a coroutine takes no references to its caller's frame.
template <typename T>
struct Outcome
{
    std::optional<T> value;
    std::exception_ptr error;
};

template <typename T>
QCoro::Task<Outcome<T>> captured(QCoro::Task<T> task)
{
    Outcome<T> outcome;
    try {
        outcome.value.emplace(co_await std::move(task));
    } catch (...) {
        outcome.error = std::current_exception();
    }
    co_return outcome;
}

// A task cannot give an exception_ptr itself (QCoro keeps one beside the value).
struct Failure
{
    std::exception_ptr error;
};

inline QCoro::Task<Failure> capturedVoid(QCoro::Task<> task)
{
    Failure failure;
    try {
        co_await std::move(task);
    } catch (...) {
        failure.error = std::current_exception();
    }
    co_return failure;
}

} // namespace detail

template <typename T>
T await(QCoro::Task<T> task)
{
    if constexpr (std::is_void_v<T>) {
        if (const detail::Failure failure = QCoro::waitFor(detail::capturedVoid(std::move(task))); failure.error)
            std::rethrow_exception(failure.error);
    } else {
        detail::Outcome<T> outcome = QCoro::waitFor(detail::captured(std::move(task)));
        if (outcome.error)
            std::rethrow_exception(outcome.error);
        return std::move(*outcome.value);
    }
}

} // namespace corvalind::testing
