#pragma once

// How screens follow a bloc. A builder redraws the widget from the state; a listener reacts to a
// transition (a notification, a navigation). Both are bound to a context object, normally the widget
// itself, and stop by themselves when it is destroyed. Neither keeps the bloc alive, and the callbacks
// must not either: a callback holding the bloc's shared pointer would keep it (and itself) forever.
// Render from the state passed in; send events through a pointer the widget already holds.

#include "bloc/bloc.h"

#include <functional>
#include <memory>

namespace corvalind {

template <typename State>
using StatePredicate = std::function<bool(const State &previous, const State &next)>;

// Calls `build` at once with the current state, then with every new state for which `buildWhen` (if
// given) answers true. `previous` is the state delivered before `next`, also when it was not built.
template <typename BlocT>
BlocConnection connectBuilder(QObject *context, const std::shared_ptr<BlocT> &bloc,
                              std::function<void(const typename BlocT::StateType &)> build,
                              StatePredicate<typename BlocT::StateType> buildWhen = {})
{
    using State = typename BlocT::StateType;
    build(bloc->state());
    return bloc->subscribe(
        context,
        [build = std::move(build), buildWhen = std::move(buildWhen)](const State &previous, const State &next) {
            if (!buildWhen || buildWhen(previous, next)) {
                build(next);
            }
        });
}

// Calls `listen` with every new state for which `listenWhen` (if given) answers true; not with the state
// current at the time of connecting.
template <typename BlocT>
BlocConnection connectListener(QObject *context, const std::shared_ptr<BlocT> &bloc,
                               std::function<void(const typename BlocT::StateType &)> listen,
                               StatePredicate<typename BlocT::StateType> listenWhen = {})
{
    using State = typename BlocT::StateType;
    return bloc->subscribe(
        context,
        [listen = std::move(listen), listenWhen = std::move(listenWhen)](const State &previous, const State &next) {
            if (!listenWhen || listenWhen(previous, next)) {
                listen(next);
            }
        });
}

} // namespace corvalind
