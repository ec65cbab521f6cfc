#pragma once

// Bloc<Event, State>: the state holder every screen and editor is built on.
//
// A bloc owns one immutable State value. Screens send it events (a std::variant of small structs, declared
// in a namespace of the bloc's own); each event type has one handler, which emits new states. A handler
// that awaits (repositories, timers) is a coroutine returning QCoro::Task<>; one that never awaits is a
// plain function returning void. Widgets follow the states through subscribe() or the builder/listener
// helpers in bloc_connections.h.
//
// The rules it keeps:
// - Events are handled as they arrive: add() queues the event and its handler starts on the next turn of
//   the event loop, also while an earlier handler of the same bloc is suspended at a co_await. So handlers
//   interleave, and a handler that adds events to its own bloc finishes its synchronous part (and its
//   emissions) before those events are handled.
// - emitState() replaces the state; a state equal to the current one is not delivered.
// - A running handler keeps its bloc alive: blocs live in std::shared_ptr (create them with
//   std::make_shared), and each handler holds an owning pointer until it returns. Dropping the last
//   outside pointer while a handler awaits is safe; the bloc is destroyed when that handler ends.
// - close() ends the bloc's life for its users: queued events are dropped, nothing more is delivered,
//   add() is ignored, and every resource registered with registerCloseable() or listenUntilClose() (the
//   realtime subscriptions) is released. Handlers already suspended run to their end without effect.
// - Loads where only the newest answer may be shown take a ticket with beginLoad(kind) and check
//   isLatest(ticket) after their awaits, so a slow answer never replaces a newer one of the same kind.
//
// A handler in a derived bloc looks like this:
//
//     QCoro::Task<> CustomerBloc::onLoad(const customers::LoadCustomer &event)
//     {
//         const LoadTicket ticket = beginLoad();
//         emitState(state().loading());
//         try {
//             auto page = co_await repository_->listCustomers(offset);
//             if (!isLatest(ticket)) co_return;
//             emitState(state().loaded(page));
//         } catch (...) {
//             const QString text = logCaughtFailure(u"Fehler beim Laden der Kunden "_s);
//             if (isLatest(ticket)) emitState(state().failed(text));
//         }
//     }
//
// Read state() at the moment of emitting, never from a copy taken before a co_await: other handlers may
// have changed it meanwhile, and a stale copy would undo their fields. Never keep the reference state()
// returns across a co_await either: the next emission replaces the state object and the reference dangles.
// What must survive an await is copied first (stateSnapshot(), or the one field needed).
//
// Following a collection in realtime: open the subscription, register its cancellation, then listen.
// Closing releases in reverse order of registration, so the listening stops before the channel closes.
//
//     void CustomerBloc::onSubscribe(const customers::Subscribe &)
//     {
//         auto *stream = repository_->customer();
//         registerCloseable([repository = repository_] { repository->cancelSubscription(); });
//         listenUntilClose(stream, &CustomerStream::changed, [this] {
//             add(customers::LoadCustomer{.offset = state().offset, .query = state().query});
//         });
//     }
//
// Closeables capture what they release by value (here the repository's shared pointer): they may run
// from ~Bloc, when the members of the derived bloc are already gone.

#include "bloc/bloc_support.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <algorithm>
#include <array>
#include <concepts>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace corvalind {

// Identifies one load request; see Bloc::beginLoad.
struct LoadTicket
{
    int kind = 0;
    quint64 serial = 0;
};

// Handle of one state subscription. Disconnecting is optional: a subscription bound to a context object
// ends by itself when that object is destroyed, and all of them end with the bloc.
class BlocConnection
{
public:
    BlocConnection() = default;
    explicit BlocConnection(std::function<void()> disconnect)
        : disconnect_(std::move(disconnect))
    { }

    void disconnect()
    {
        if (auto fn = std::exchange(disconnect_, nullptr)) {
            fn();
        }
    }

private:
    std::function<void()> disconnect_;
};

namespace detail {

template <typename T, typename Variant>
struct VariantIndex;

template <typename T, typename... Alternatives>
struct VariantIndex<T, std::variant<Alternatives...>>
{
    static constexpr std::size_t compute()
    {
        constexpr std::array<bool, sizeof...(Alternatives)> matches{std::is_same_v<T, Alternatives>...};
        for (std::size_t i = 0; i < matches.size(); ++i) {
            if (matches[i]) {
                return i;
            }
        }
        return matches.size();
    }
    static constexpr std::size_t value = compute();
    static constexpr bool found = value < sizeof...(Alternatives);
};

} // namespace detail

template <typename Event, typename State>
class Bloc : public std::enable_shared_from_this<Bloc<Event, State>>
{
    static_assert(std::equality_comparable<State>, "states are compared to suppress repeated deliveries");

public:
    using EventType = Event;
    using StateType = State;
    using StateCallback = std::function<void(const State &previous, const State &next)>;

    explicit Bloc(State initial)
        : state_(std::make_shared<const State>(std::move(initial)))
    { }

    // Resources not released by close() are released here. They must own what they touch (capture shared
    // pointers or connections, not members of the derived class, which is already gone at this point).
    virtual ~Bloc() { releaseCloseables(); }

    Bloc(const Bloc &) = delete;
    Bloc &operator=(const Bloc &) = delete;

    // The current state. The reference stays valid only until the next emission, which replaces the state
    // object: read it where it is used, and never hold it across a co_await (take stateSnapshot() there).
    const State &state() const { return *state_; }

    // A copy of the current state: unaffected by later emissions, safe to keep across a co_await.
    State stateSnapshot() const { return *state_; }

    bool isClosed() const { return closed_; }

    // No queued event and no handler running; for tests that need the bloc to settle.
    bool isIdle() const { return pending_.empty() && runningHandlers_ == 0; }

    BlocNotifier *notifier() { return &notifier_; }

    // Queues the event; its handler starts on the next turn of the event loop. Ignored once closed.
    void add(Event event)
    {
        if (closed_) {
            return;
        }
        pending_.push_back(std::move(event));
        if (dispatchScheduled_) {
            return;
        }
        std::weak_ptr<Bloc> weak = this->weak_from_this();
        if (weak.expired()) {
            logBlocError(QStringLiteral("Ereignis verworfen: Der Zustandshalter wird nicht über einen "
                                        "std::shared_ptr gehalten"));
            pending_.clear();
            return;
        }
        dispatchScheduled_ = true;
        postToEventLoop([weak] {
            if (auto self = weak.lock()) {
                self->dispatchPending();
            }
        });
    }

    void close()
    {
        if (closed_) {
            return;
        }
        closed_ = true;
        pending_.clear();
        deliveries_.clear();
        releaseCloseables();
        Q_EMIT notifier_.closed();
    }

    // Calls `callback` with the previous and the new state for every state delivered from now on, until
    // `context` (if given) is destroyed, the connection is disconnected, or the bloc closes.
    BlocConnection subscribe(QObject *context, StateCallback callback)
    {
        auto subscriber = std::make_shared<Subscriber>(
            Subscriber{nextSubscriberId_++, QPointer<QObject>(context), context != nullptr, std::move(callback)});
        subscribers_->push_back(subscriber);
        std::weak_ptr<SubscriberList> list = subscribers_;
        return BlocConnection([list, id = subscriber->id] {
            if (auto subscribers = list.lock()) {
                std::erase_if(*subscribers, [id](const auto &entry) { return entry->id == id; });
            }
        });
    }

protected:
    // Registers the handler of event type E: a member function of the derived bloc,
    // `on(&CustomerBloc::onLoad)` with `QCoro::Task<> onLoad(const LoadCustomer &)` (or taking E by value).
    template <typename Derived, typename Argument>
    void on(QCoro::Task<> (Derived::*handler)(Argument))
    {
        using E = std::remove_cvref_t<Argument>;
        auto *self = static_cast<Derived *>(this);
        registerHandler<E>([self, handler](const E &event) { return (self->*handler)(event); });
    }

    // The same for a handler that never awaits: `void onToggle(const Toggle &)`. It runs at the same
    // moment a coroutine handler would start, and no coroutine frame is made for it.
    template <typename Derived, typename Argument>
    void on(void (Derived::*handler)(Argument))
    {
        using E = std::remove_cvref_t<Argument>;
        auto *self = static_cast<Derived *>(this);
        registerPlainHandler<E>([self, handler](const E &event) { (self->*handler)(event); });
    }

    // Registers any callable taking `const E &` and returning QCoro::Task<> (a coroutine) or void (a plain
    // handler). A lambda may capture: the bloc keeps the callable for its whole life, and a running handler
    // keeps the bloc alive.
    template <typename E, typename Handler>
    requires std::is_invocable_r_v < QCoro::Task<>, Handler,
    const E & > void on(Handler handler) { registerHandler<E>(std::move(handler)); }

    template <typename E, typename Handler>
    requires std::is_void_v<std::invoke_result_t<Handler, const E &>>
    void on(Handler handler) { registerPlainHandler<E>(std::move(handler)); }

    // Makes `next` the current state and delivers it, unless it equals the current state or the bloc is
    // closed.
    void emitState(State next)
    {
        if (closed_ || next == *state_) {
            return;
        }
        auto previous = std::exchange(state_, std::make_shared<const State>(std::move(next)));
        deliveries_.push_back({std::move(previous), state_});
        deliverQueued();
    }

    // Starts a load of the given kind (any enum; one kind per list or search that replaces its result).
    // Every later beginLoad of the same kind makes the earlier tickets stale.
    template <typename Kind = int>
    LoadTicket beginLoad(Kind kind = Kind{})
    {
        const int key = static_cast<int>(kind);
        return LoadTicket{key, ++latestLoads_[key]};
    }

    // Whether no newer load of the ticket's kind has begun (and the bloc is open, so an answer would still
    // be shown).
    bool isLatest(const LoadTicket &ticket) const
    {
        const auto found = latestLoads_.find(ticket.kind);
        return !closed_ && found != latestLoads_.end() && found->second == ticket.serial;
    }

    // Runs `release` when the bloc closes (or is destroyed unclosed); at once if it is already closed.
    // Realtime subscriptions register their cancellation here.
    void registerCloseable(std::function<void()> release)
    {
        if (closed_) {
            release();
            return;
        }
        closeables_.push_back(std::move(release));
    }

    // Connects a signal (typically a realtime message) to `slot` for as long as the bloc is open.
    template <typename Sender, typename Signal, typename Slot>
    void listenUntilClose(const Sender *sender, Signal signal, Slot &&slot)
    {
        if (closed_) {
            return;
        }
        const QMetaObject::Connection connection = QObject::connect(sender, signal, &notifier_,
                                                                    std::forward<Slot>(slot));
        registerCloseable([connection] { QObject::disconnect(connection); });
    }

private:
    // One of the two is set for each registered event type.
    struct Handler
    {
        std::function<QCoro::Task<>(const Event &)> coroutine;
        std::function<void(const Event &)> plain;

        explicit operator bool() const { return coroutine || plain; }
    };

    struct Subscriber
    {
        quint64 id;
        QPointer<QObject> context;
        bool boundToContext;
        StateCallback callback;
    };
    using SubscriberList = std::vector<std::shared_ptr<Subscriber>>;

    struct Delivery
    {
        std::shared_ptr<const State> previous;
        std::shared_ptr<const State> next;
    };

    template <typename E>
    Handler &handlerSlot()
    {
        constexpr std::size_t index = detail::VariantIndex<E, Event>::value;
        static_assert(detail::VariantIndex<E, Event>::found, "the handler's event is not one of the bloc's events");
        Q_ASSERT_X(!handlers_[index], "Bloc::on", "one handler per event type");
        return handlers_[index];
    }

    template <typename E, typename Callable>
    void registerHandler(Callable callable)
    {
        handlerSlot<E>().coroutine = [callable = std::move(callable)](const Event &event) -> QCoro::Task<> {
            return callable(std::get<E>(event));
        };
    }

    template <typename E, typename Callable>
    void registerPlainHandler(Callable callable)
    {
        handlerSlot<E>().plain = [callable = std::move(callable)](const Event &event) { callable(std::get<E>(event)); };
    }

    void dispatchPending()
    {
        dispatchScheduled_ = false;
        std::deque<Event> batch;
        batch.swap(pending_);
        for (Event &event : batch) {
            if (closed_) {
                return;
            }
            if (!handlers_[event.index()]) {
                logBlocError(QStringLiteral("Ereignis verworfen: Für die Ereignisart %1 ist kein Handler registriert")
                                 .arg(event.index()));
                continue;
            }
            if (const auto &plain = handlers_[event.index()].plain) {
                runPlainHandler(plain, event);
            } else {
                runHandler(this->shared_from_this(), std::move(event));
            }
        }
    }

    // The caller (the dispatch) holds an owning pointer for as long as this runs.
    static void runPlainHandler(const std::function<void(const Event &)> &handler, const Event &event)
    {
        try {
            handler(event);
        } catch (...) {
            logCaughtFailure(QStringLiteral("Unbehandelter Fehler bei der Verarbeitung eines Ereignisses: "));
        }
    }

    // Owns the bloc and the event for as long as the handler runs; the handler's `const E &` points into
    // this frame. Failures a handler let through are logged so they never vanish with the dropped task.
    static QCoro::Task<> runHandler(std::shared_ptr<Bloc> self, Event event)
    {
        ++self->runningHandlers_;
        try {
            co_await self->handlers_[event.index()].coroutine(event);
        } catch (...) {
            logCaughtFailure(QStringLiteral("Unbehandelter Fehler bei der Verarbeitung eines Ereignisses: "));
        }
        --self->runningHandlers_;
    }

    // Delivers queued emissions in order. An emission made by a subscriber while a delivery is running is
    // queued behind it, so every subscriber sees the states in the order they were emitted.
    void deliverQueued()
    {
        if (delivering_) {
            return;
        }
        delivering_ = true;
        while (!deliveries_.empty() && !closed_) {
            const Delivery delivery = std::move(deliveries_.front());
            deliveries_.pop_front();
            std::erase_if(*subscribers_, [](const auto &entry) { return entry->boundToContext && !entry->context; });
            const SubscriberList snapshot = *subscribers_;
            for (const auto &subscriber : snapshot) {
                if (closed_) {
                    break;
                }
                if (isSubscribed(subscriber)) {
                    subscriber->callback(*delivery.previous, *delivery.next);
                }
            }
            if (!closed_) {
                Q_EMIT notifier_.stateChanged();
            }
        }
        delivering_ = false;
    }

    // A subscriber may be disconnected, or its context destroyed, by an earlier subscriber of the same
    // delivery.
    bool isSubscribed(const std::shared_ptr<Subscriber> &subscriber) const
    {
        if (subscriber->boundToContext && !subscriber->context) {
            return false;
        }
        return std::find(subscribers_->begin(), subscribers_->end(), subscriber) != subscribers_->end();
    }

    void releaseCloseables()
    {
        auto closeables = std::exchange(closeables_, {});
        for (auto it = closeables.rbegin(); it != closeables.rend(); ++it) {
            (*it)();
        }
    }

    BlocNotifier notifier_;
    std::shared_ptr<const State> state_;
    std::array<Handler, std::variant_size_v<Event>> handlers_;
    std::deque<Event> pending_;
    std::deque<Delivery> deliveries_;
    std::shared_ptr<SubscriberList> subscribers_ = std::make_shared<SubscriberList>();
    std::vector<std::function<void()>> closeables_;
    std::map<int, quint64> latestLoads_;
    quint64 nextSubscriberId_ = 1;
    int runningHandlers_ = 0;
    bool dispatchScheduled_ = false;
    bool delivering_ = false;
    bool closed_ = false;
};

} // namespace corvalind
