#pragma once

// Test helpers for blocs: record what a bloc delivers and wait (running the event loop) until it has
// happened. Only test targets include this (library corvalind_bloc_testing).

#include "bloc/bloc.h"

#include <QObject>
#include <QTest>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace corvalind {

inline constexpr std::chrono::milliseconds defaultBlocTimeout{5000};

// Runs the event loop until `done` answers true; false when `timeout` passed first.
inline bool runEventsUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout = defaultBlocTimeout)
{
    return QTest::qWaitFor(done, static_cast<int>(timeout.count()));
}

// Runs the event loop until the bloc has no queued event and no running handler.
template <typename BlocT>
bool waitForIdle(const std::shared_ptr<BlocT> &bloc, std::chrono::milliseconds timeout = defaultBlocTimeout)
{
    return runEventsUntil([&bloc] { return bloc->isIdle(); }, timeout);
}

// Records every state the bloc delivers from the moment of construction. It does not keep the bloc
// alive, so it can watch a bloc being dropped.
template <typename BlocT>
class BlocRecorder
{
public:
    using State = typename BlocT::StateType;

    explicit BlocRecorder(const std::shared_ptr<BlocT> &bloc)
    {
        bloc->subscribe(&context_, [this](const State &, const State &next) { states_.push_back(next); });
    }

    BlocRecorder(const BlocRecorder &) = delete;
    BlocRecorder &operator=(const BlocRecorder &) = delete;

    const std::vector<State> &states() const { return states_; }
    std::size_t count() const { return states_.size(); }
    const State &last() const { return states_.back(); }
    void clear() { states_.clear(); }

    // Runs the event loop until at least `count` states were recorded.
    bool waitForCount(std::size_t count, std::chrono::milliseconds timeout = defaultBlocTimeout)
    {
        return runEventsUntil([this, count] { return states_.size() >= count; }, timeout);
    }

    // Runs the event loop until a recorded state satisfies `predicate`.
    bool waitForState(const std::function<bool(const State &)> &predicate,
                      std::chrono::milliseconds timeout = defaultBlocTimeout)
    {
        return runEventsUntil([this, &predicate] { return std::any_of(states_.begin(), states_.end(), predicate); },
                              timeout);
    }

private:
    QObject context_;
    std::vector<State> states_;
};

} // namespace corvalind
