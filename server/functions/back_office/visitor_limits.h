#pragma once

#include "core/utils/json.h"
#include "server/functions/function_registry.h"
#include "server/services/attempt_limiter.h"

#include <QString>

#include <memory>
#include <mutex>

namespace corvalind::server::back_office {

// The visitor a call of a function served without sign-in counts against: an address, an IPv6 address by its
// /64 (one line's share, which holds more addresses than any table could keep apart).
//
// The browser never talks to this server: the web program calls for its visitors with its key and names the
// visitor in the body's "clientAddress". That name is believed only on a call that comes over the loopback, where
// the web program runs beside this server (server/README.md). Anybody else holding the key, a leaked one
// included, is counted by the address of its own connection, whatever visitors it names: it cannot spread its
// tries over invented visitors. Counting per key instead would let that holder lock the web program's visitors
// out all at once.
QString visitorOf(const FunctionRequest &request, const Json &body);
// The part of an address that counts as one visitor; a text that is no address counts as itself.
QString visitorKey(const QString &address);

// Failed tries counted twice: per visitor, so that one visitor cannot go on guessing at ever new targets, and per
// target (the job whose PIN, the name whose device, the address whose password is guessed), so that many visitors
// together cannot go on guessing at one. Either at its limit refuses; a right guess gives its target the whole
// budget back. An empty visitor is not counted (the shop's own staff, who signed in).
//
// Five failures within a quarter of an hour lock a target until the oldest of them is a quarter of an hour old, so
// guessing a password or a PIN is too slow to succeed. The counts live where the server's other limits live, so a
// visitor reaching several servers of a chain gets one budget, not one per server. A count with a failure within
// its window is never pushed out by other keys, however many are tried: pushing out the oldest let a thousand
// failures at made-up jobs give a locked job its five guesses back. What is kept stays bounded all the same: every
// target failure within the window is also a failure of a visitor within it, so the targets' table, with room for
// kFailuresPerVisitor targets per visitor, cannot fill before the visitors' table, and that takes kMaxVisitors
// addresses (IPv6 /64s). Only then is a visitor not seen before refused, as if at its limit, until the first of them
// leaves its window; fewer addresses, however much they send, lock out nobody but themselves.
class TryLimit
{
public:
    static constexpr std::size_t kFailuresPerVisitor = 20;
    static constexpr std::size_t kFailuresPerTarget = 5;
    static constexpr qint64 kWindowSeconds = 15 * 60;
    static constexpr std::size_t kMaxVisitors = 4000;
    static constexpr std::size_t kMaxTargets = kFailuresPerVisitor * kMaxVisitors;

    // `kind` names the guess, so that each kind of guess counts in tables of its own.
    TryLimit(const AttemptLimiterFactory &limiters, const QString &kind);

    bool locked(const QString &visitor, const QString &target);
    void failed(const QString &visitor, const QString &target);
    void succeeded(const QString &target);

    const AttemptLimiter &visitors() const { return *m_visitors; }
    const AttemptLimiter &targets() const { return *m_targets; }

private:
    std::mutex m_mutex;
    std::unique_ptr<AttemptLimiter> m_visitors;
    std::unique_ptr<AttemptLimiter> m_targets;
};

// What the functions served without sign-in count, one table per kind of guess, and how many kiosk jobs a
// visitor may take in: the web kiosk writes to the shop's records, so a visitor gets a shop's worth of intakes,
// not a flood.
class VisitorLimits
{
public:
    static constexpr int kIntakesPerHour = 10;

    explicit VisitorLimits(const AttemptLimiterFactory &limiters);

    TryLimit outsideRepairer;
    TryLimit regularCustomers;
    TryLimit businessCustomers;

    // Whether the visitor may take in one more job; counted only once it is stored (tookIn), so a refused
    // intake costs the visitor nothing.
    bool mayTakeIn(const QString &visitor);
    void tookIn(const QString &visitor);
    std::size_t intakeVisitors() const;

private:
    mutable std::mutex m_mutex;
    std::unique_ptr<AttemptLimiter> m_intakes;
};

} // namespace corvalind::server::back_office
