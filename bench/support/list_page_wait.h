#pragma once

#include "bloc/bloc.h"

#include <QEventLoop>

namespace corvalind::bench {

// Runs the event loop until `shown` holds for the state holder's state. The loop sleeps between events, as the
// application's does and as a reference does while it waits for its answer; a loop that polled instead would take
// a core from the server and make the keystroke look slower than it is.
template <class Bloc, class Shown>
void waitUntilShown(Bloc &bloc, Shown shown)
{
    if (shown(bloc.state()))
        return;
    QEventLoop loop;
    using State = std::decay_t<decltype(bloc.state())>;
    BlocConnection connection = bloc.subscribe(nullptr, [&](const State &, const State &next) {
        if (shown(next))
            loop.quit();
    });
    loop.exec();
    connection.disconnect();
}

} // namespace corvalind::bench
