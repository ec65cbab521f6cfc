#pragma once

#include <QCoreApplication>

#include <utility>

namespace corvalind::bench {

// The fixture of a benchmark program, made at the first call and kept for all its benchmarks; taken away (its
// servers and folders with it) while the application still is, as they need the application's objects.
template <typename Fixture>
Fixture &madeOnce()
{
    static Fixture *made = nullptr;
    if (!made) {
        made = new Fixture;
        qAddPostRoutine([] { delete std::exchange(made, nullptr); });
    }
    return *made;
}

} // namespace corvalind::bench
