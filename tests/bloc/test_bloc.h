#pragma once

// A small bloc that exercises every rule of the framework, with answers the test releases by hand
// (gates), so the order in which awaited calls complete is part of each test case.

#include "bloc/bloc.h"

#include <QCoroSignal>
#include <QCoroTimer>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <variant>

namespace corvalind::test {

// Stands in for an awaited backend answer: a handler waits on it until the test opens it.
class Gate : public QObject
{
    Q_OBJECT
public:
    bool isOpen() const { return open_; }
    void open()
    {
        open_ = true;
        Q_EMIT opened();
    }

Q_SIGNALS:
    void opened();

private:
    bool open_ = false;
};

// Stands in for a realtime subscription: messages arrive as signals; cancel() is what closing must call.
class FakeRealtime : public QObject
{
    Q_OBJECT
public:
    bool isCancelled() const { return cancelled_; }
    void cancel() { cancelled_ = true; }
    void deliver() { Q_EMIT message(); }

Q_SIGNALS:
    void message();

private:
    bool cancelled_ = false;
};

enum class TestStatus { initial, loading, loaded, failure };
enum class LoadKind { search, page };

struct TestState
{
    TestStatus status = TestStatus::initial;
    int value = 0;
    QString results;
    int page = 0;
    int reloads = 0;
    QString message;

    bool operator==(const TestState &) const = default;
};

struct SetValue
{
    int value = 0;
    std::shared_ptr<Gate> gate = {};
    std::chrono::milliseconds delay{0};
};
struct Search
{
    QString query = {};
    std::shared_ptr<Gate> gate = {};
    bool fails = false;
};
struct LoadPage
{
    int offset = 0;
    std::shared_ptr<Gate> gate = {};
    bool fails = false;
};
struct Fail
{
    std::function<void()> thrower = {};
};
struct FailUnhandled
{ };
// The same failure, let through by a handler that is a plain function.
struct FailUnhandledPlain
{ };
// Adds an event to its own bloc, then emits.
struct AddThenEmit
{ };
struct Subscribe
{
    std::shared_ptr<FakeRealtime> source = {};
    std::shared_ptr<Gate> gate = {}; // awaited before subscribing
};
struct Reload
{ };

using TestEvent =
    std::variant<SetValue, Search, LoadPage, Fail, FailUnhandled, FailUnhandledPlain, AddThenEmit, Subscribe, Reload>;

class TestBloc : public Bloc<TestEvent, TestState>
{
public:
    TestBloc()
        : Bloc(TestState{})
    {
        on(&TestBloc::onSetValue);
        on(&TestBloc::onSearch);
        on(&TestBloc::onLoadPage);
        on(&TestBloc::onFail);
        on<FailUnhandled>([](const FailUnhandled &) -> QCoro::Task<> {
            throw std::runtime_error("Datenbank nicht erreichbar");
            co_return;
        });
        on<FailUnhandledPlain>(
            [](const FailUnhandledPlain &) { throw std::runtime_error("Datenbank nicht erreichbar"); });
        on(&TestBloc::onAddThenEmit);
        on(&TestBloc::onSubscribe);
        // Handlers that never await are plain functions.
        on<Reload>([this](const Reload &) { emitState(with([](TestState &s) { ++s.reloads; })); });
    }

    // Handlers that ran to their end; read after the awaits, so a bloc destroyed too early shows up
    // under the address sanitizer.
    int finishedHandlers() const { return finishedHandlers_; }

private:
    static QCoro::Task<> answer(std::shared_ptr<Gate> gate, std::chrono::milliseconds delay = {})
    {
        if (gate && !gate->isOpen()) {
            co_await qCoro(gate.get(), &Gate::opened);
        }
        if (delay.count() > 0) {
            co_await QCoro::sleepFor(delay);
        }
    }

    TestState with(const std::function<void(TestState &)> &change) const
    {
        TestState next = state();
        change(next);
        return next;
    }

    QCoro::Task<> onSetValue(const SetValue &event)
    {
        co_await answer(event.gate, event.delay);
        emitState(with([&](TestState &s) { s.value = event.value; }));
        ++finishedHandlers_;
    }

    // Both loads follow the list-screen pattern: loading, await, then the answer only if still the
    // newest load of its kind.
    template <typename Apply>
    QCoro::Task<> load(LoadKind kind, std::shared_ptr<Gate> gate, bool fails, QString failure, Apply apply)
    {
        const LoadTicket ticket = beginLoad(kind);
        emitState(with([](TestState &s) { s.status = TestStatus::loading; }));
        try {
            co_await answer(gate);
            if (fails) {
                throw std::runtime_error(failure.toStdString());
            }
            if (!isLatest(ticket)) {
                co_return;
            }
            emitState(with([&](TestState &s) {
                s.status = TestStatus::loaded;
                apply(s);
            }));
        } catch (...) {
            const QString text = logCaughtFailure(QStringLiteral("Fehler beim Laden der Liste "));
            if (isLatest(ticket)) {
                emitState(with([&](TestState &s) {
                    s.status = TestStatus::failure;
                    s.message = text;
                }));
            }
        }
        ++finishedHandlers_;
    }

    QCoro::Task<> onSearch(const Search &event)
    {
        co_await load(LoadKind::search, event.gate, event.fails,
                      QStringLiteral("Suche „%1“ fehlgeschlagen").arg(event.query),
                      [&](TestState &s) { s.results = event.query; });
    }

    QCoro::Task<> onLoadPage(const LoadPage &event)
    {
        co_await load(LoadKind::page, event.gate, event.fails,
                      QStringLiteral("Seite %1 fehlgeschlagen").arg(event.offset),
                      [&](TestState &s) { s.page = event.offset; });
    }

    void onFail(const Fail &event)
    {
        try {
            event.thrower();
        } catch (...) {
            const QString text = logCaughtFailure(QStringLiteral("Fehler beim Laden der Testdaten "));
            emitState(with([&](TestState &s) {
                s.status = TestStatus::failure;
                s.message = text;
            }));
        }
    }

    QCoro::Task<> onAddThenEmit(const AddThenEmit &)
    {
        add(SetValue{.value = 7});
        emitState(with([](TestState &s) { s.value = 1; }));
        co_return;
    }

    QCoro::Task<> onSubscribe(const Subscribe &event)
    {
        co_await answer(event.gate);
        std::shared_ptr<FakeRealtime> source = event.source;
        listenUntilClose(source.get(), &FakeRealtime::message, [this] { add(Reload{}); });
        registerCloseable([source] { source->cancel(); });
    }

    int finishedHandlers_ = 0;
};

} // namespace corvalind::test
