/*
 * Loads, adds and removes the shop's partner connections and emits each outcome as a new state
 * built by next(). Handlers hand work on through events: a toggle queues a sign-in or a removal,
 * and a removal or a realtime change queues a reload, the only step that replaces the connection
 * list. A sign-in stays pending until a reload brings a new connection, starting it fails, or its
 * timer expires. The attempt counter ties each timer to the sign-in that set it.
 */
#include "features/shell/blocs/partner_bloc.h"

#include "bloc/bloc_support.h"
#include "core/logger.h"
#include "features/shell/blocs/caught_failure.h"
#include "repositories/common/user_message.h"
#include "repositories/partner_repository/partner_repo.h"

#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

PartnerState initialState(QList<PartnerConfiguration> available)
{
    PartnerState initial;
    initial.availablePartners = std::move(available);
    return initial;
}

} // namespace

std::optional<PartnerConnection> PartnerState::connectionFor(const PartnerConfiguration &configuration) const
{
    const auto found = std::find_if(partnerConnections.cbegin(), partnerConnections.cend(),
                                    [&](const PartnerConnection &c) { return c.configuration == configuration; });
    if (found == partnerConnections.cend())
        return std::nullopt;
    return *found;
}

PartnerBloc::PartnerBloc(std::shared_ptr<PartnerRepository> partners, QList<PartnerConfiguration> available)
    : Bloc(initialState(std::move(available)))
    , m_partners(std::move(partners))
{
    on(&PartnerBloc::onPartnerSubscribe);
    on(&PartnerBloc::onLoadPartnerConnections);
    on(&PartnerBloc::onAddRemovePartner);
    on(&PartnerBloc::onStartLogin);
    on(&PartnerBloc::onRemovePartner);
    on(&PartnerBloc::onSignInExpired);
    // The lambda holds its own share of the repository, so it does not reach through the bloc's
    // members.
    registerCloseable([repository = m_partners] { repository->cancelSubscription(); });
}

void PartnerBloc::onPartnerSubscribe(const partner::PartnerSubscribe &)
{
    // One channel is enough: every change of any connection reloads the whole (short) list.
    if (m_following)
        return;
    RecordStreamBase *stream = m_partners->connectedPartners();
    // Without a stream m_following stays false, so a later PartnerSubscribe tries again.
    if (!stream)
        return;
    m_following = true;
    listenUntilClose(stream, &RecordStreamBase::changed, [this] { add(partner::LoadPartnerConnections{}); });
}

// Message and signInPending are carried over, so each caller must set what its outcome changes.
// The text of an earlier failure lasts until a good load clears it or another failure replaces it.
PartnerState PartnerBloc::next(PartnerStatus status) const
{
    PartnerState copy = state();
    copy.previousConnections = copy.partnerConnections;
    copy.status = status;
    return copy;
}

QCoro::Task<> PartnerBloc::onLoadPartnerConnections(partner::LoadPartnerConnections)
{
    emitState(next(PartnerStatus::loading));
    try {
        QList<PartnerConnection> connections = co_await m_partners->listAllConnections();
        PartnerState loaded = next(PartnerStatus::success);
        // The pending sign-in ends once a connection arrives that the list did not hold before.
        const bool arrived = std::any_of(connections.cbegin(), connections.cend(), [&](const PartnerConnection &c) {
            return !loaded.partnerConnections.contains(c);
        });
        loaded.signInPending = loaded.signInPending && !arrived;
        // Replaced only after the comparison above, which needs the old list: with A held and A
        // and B read, B ends the wait; a reload that returns just A leaves the sign-in pending.
        loaded.partnerConnections = std::move(connections);
        loaded.message = std::nullopt;
        emitState(std::move(loaded));
    } catch (...) {
        PartnerState failed = next(PartnerStatus::failure);
        failed.message =
            caughtUserMessage(u"Fehler beim Laden der Partner Anbindungen "_s).value_or(partner::kConnectionsNotLoaded);
        emitState(std::move(failed));
    }
}

void PartnerBloc::onAddRemovePartner(const partner::AddRemovePartner &event)
{
    if (state().connectionFor(event.configuration))
        add(partner::RemovePartner{event.configuration});
    else
        add(partner::StartLogin{event.configuration});
}

QCoro::Task<> PartnerBloc::onStartLogin(partner::StartLogin event)
{
    // The flag is emitted before the co_await below, so a second StartLogin handled while the flow
    // is still starting ends here.
    if (state().signInPending)
        co_return;
    if (!event.configuration.signInBlocked.isEmpty()) {
        // Without it the partner's page would wait for a sign-in that can never be accepted.
        Logger::instance().warning(event.configuration.signInBlocked);
        PartnerState refused = next(PartnerStatus::failure);
        refused.message = event.configuration.signInBlocked;
        emitState(std::move(refused));
        co_return;
    }
    PartnerState starting = next(PartnerStatus::loading);
    starting.signInPending = true;
    emitState(std::move(starting));
    // A timer is not cancelled when its sign-in completes. If attempt 1 completes and attempt 2
    // starts, the first timer still fires, but it carries 1 against a counter of 2 and
    // onSignInExpired ignores it.
    const quint64 attempt = ++m_signInAttempt;
    try {
        co_await m_partners->startLoginFlow(event.configuration);
    } catch (...) {
        PartnerState failed = next(PartnerStatus::failure);
        failed.signInPending = false;
        failed.message = partner::kNotAdded + logCaughtFailure(u"Fehler beim Hinzufügen der Partner Anbindung "_s);
        emitState(std::move(failed));
        co_return;
    }
    // The page waits for the browser now, not for us: without this the state stayed "loading" until a change of
    // the connections happened to arrive over realtime.
    PartnerState waiting = next(PartnerStatus::success);
    waiting.signInPending = true;
    emitState(std::move(waiting));
    // The timer holds a weak reference, so it does not keep the bloc alive for the whole lifetime,
    // and does nothing once the bloc is gone.
    std::weak_ptr<Bloc> weak = weak_from_this();
    QTimer::singleShot(m_signInLifetime, [weak, attempt] {
        if (auto bloc = weak.lock())
            bloc->add(partner::SignInExpired{attempt});
    });
}

void PartnerBloc::onSignInExpired(const partner::SignInExpired &event)
{
    if (event.attempt != m_signInAttempt || !state().signInPending)
        return;
    // Expiry is not reported as a failure: the connections stay as they are and a new sign-in may
    // start.
    PartnerState expired = next(PartnerStatus::success);
    expired.signInPending = false;
    emitState(std::move(expired));
}

QCoro::Task<> PartnerBloc::onRemovePartner(partner::RemovePartner event)
{
    emitState(next(PartnerStatus::loading));
    try {
        const std::optional<PartnerConnection> connection = state().connectionFor(event.configuration);
        // Thrown into the catch below, so a missing connection is reported the same way as a
        // failed removal.
        if (!connection)
            throw UserMessage(u"Keine Verbindung vorhanden"_s);
        co_await m_partners->removePartner(event.configuration, *connection);
        // The state stays loading until this reload emits its own result.
        add(partner::LoadPartnerConnections{});
    } catch (...) {
        PartnerState failed = next(PartnerStatus::failure);
        failed.message = partner::kNotRemoved + logCaughtFailure(u"Fehler beim Entfernen der Partner Anbindung "_s);
        emitState(std::move(failed));
    }
}

} // namespace corvalind
