/*
 * Keeps the state of a support request and hands the mail to an injected sender. A send runs
 * through loading and ends in either send or error; the page follows these states. Each handler
 * emits a full copy of the state with the e-mail cleared, so the address is offered only by the
 * initial state.
 */
#include "features/support/blocs/support_bloc.h"

#include "features/shell/blocs/caught_failure.h"

using namespace Qt::StringLiterals;

namespace corvalind {

SupportBloc::SupportBloc(QString email, SupportSender send)
    : Bloc(SupportState{.email = std::move(email)})
    , m_send(std::move(send))
{
    on(&SupportBloc::onInitialized);
    on(&SupportBloc::onCategory);
    on(&SupportBloc::onSend);
}

// Without a message the previous one is kept, so an old failure text can still be in a later
// loading or send state; readers must go by the status.
void SupportBloc::emitStatus(SupportStatus status, std::optional<QString> message)
{
    SupportState next = state();
    next.status = status;
    next.email = QString();
    if (message)
        next.message = std::move(message);
    emitState(std::move(next));
}

void SupportBloc::onInitialized(const support::SupportInitialized &) { emitStatus(SupportStatus::loaded); }

void SupportBloc::onCategory(const support::ChangeCategory &event)
{
    SupportState next = state();
    next.status = SupportStatus::loaded;
    next.category = event.category;
    next.email = QString();
    emitState(std::move(next));
}

QCoro::Task<> SupportBloc::onSend(support::SendSupportRequest event)
{
    emitStatus(SupportStatus::loading);
    const SupportCategory category = state().category;
    std::optional<QString> failure;
    try {
        co_await m_send(category, std::move(event.title), std::move(event.email), std::move(event.description));
    } catch (...) {
        // An exception without a user message still yields a text, so failure is set whenever
        // sending threw.
        failure = caughtUserMessage(u"Error sending support Mail "_s).value_or(u"Unbekannter Fehler"_s);
    }
    if (failure)
        emitStatus(SupportStatus::error, failure);
    else
        emitStatus(SupportStatus::send);
}

SupportSender supportSender(mail::MailSettings settings)
{
    return [settings](SupportCategory category, QString title, QString email, QString description) {
        return mail::sendSupportEmail(settings, category, std::move(title), std::move(email), std::move(description));
    };
}

} // namespace corvalind
