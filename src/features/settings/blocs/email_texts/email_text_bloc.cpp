/*
 * Holds the switches and starting templates of the e-mail texts page and saves them together with
 * the typed texts. The constructor takes the switches from the store but the templates from the
 * cache, arranged by kind. Switching a kind only alters the state. A save combines the store and
 * switches from the state with the texts carried by the event, then reports the outcome through
 * the status.
 */
#include "features/settings/blocs/email_texts/email_text_bloc.h"

#include "core/cache.h"
#include "features/shell/blocs/caught_failure.h"

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

// Walks the kinds rather than the cached list, so the result has exactly one entry per kind in
// index order, whatever order or gaps the cache has. If the cache holds two templates of one kind,
// the first is taken.
QList<EmailTemplate> cachedTemplates()
{
    const QList<EmailTemplate> cached =
        cache().get<QList<EmailTemplate>>(cache_keys::emailTemplates).value_or(QList<EmailTemplate>());
    QList<EmailTemplate> templates;
    for (const EmailCategory kind : emailKinds()) {
        // Stays as it is, with empty subject and content, when the cache has nothing for this
        // kind.
        EmailTemplate chosen{.category = kind, .subject = {}, .content = {}};
        for (const EmailTemplate &stored : cached) {
            if (stored.category == kind) {
                chosen = stored;
                break;
            }
        }
        templates << chosen;
    }
    return templates;
}

} // namespace

QList<EmailCategory> emailKinds()
{
    QList<EmailCategory> kinds;
    for (int index = 0; index < emailCategoryCount; ++index)
        kinds << emailCategoryFromIndex(index).value_or(EmailCategory::job);
    return kinds;
}

bool EmailTextState::usesTemplate(EmailCategory kind) const
{
    return isCustomEmailEnabled(int(customEmailEnable), kind);
}

EmailTextBloc::EmailTextBloc(std::shared_ptr<StoreRepository> stores, Store store)
    : Bloc(EmailTextState{.store = store, .customEmailEnable = store.customEmailEnable, .templates = cachedTemplates()})
    , m_stores(std::move(stores))
{
    on(&EmailTextBloc::onSwitch);
    on(&EmailTextBloc::onSave);
}

void EmailTextBloc::onSwitch(const email_texts::SetCustomEmailEnable &event)
{
    EmailTextState next = state();
    // The switches share one number, so the helper gets the present value and returns it with the
    // setting for this kind applied.
    next.customEmailEnable = withCustomEmailEnabled(int(next.customEmailEnable), event.kind, event.on);
    next.status = EmailTextStatus::loaded;
    next.messageOverride = false;
    emitState(std::move(next));
}

QCoro::Task<> EmailTextBloc::onSave(email_texts::EditEmailText event)
{
    // This copy also supplies the store and the switches for the write, which fixes them at the
    // moment the save begins.
    EmailTextState loading = state();
    loading.status = EmailTextStatus::loading;
    emitState(loading);
    const Store store = loading.store.copyWith({.bccEmail = event.bccEmail,
                                                .customEmailEnable = loading.customEmailEnable,
                                                .emailSignature = event.signature,
                                                .invoiceEmail = event.invoiceEmail,
                                                .jobEmail = event.jobEmail,
                                                .kvaEmail = event.kvaEmail});
    std::optional<QString> message;
    bool failed = false;
    try {
        co_await m_stores->updateEmailTemplates(store, event.templates);
    } catch (...) {
        message = caughtUserMessage(u"error saving the e-mail texts "_s);
        failed = true;
    }
    // Read afresh after the wait, so a state emitted in the meantime is not overwritten by the
    // older copy.
    EmailTextState next = state();
    next.status = failed ? EmailTextStatus::error : EmailTextStatus::saved;
    // Empty after a success, which also clears the message of an earlier failure.
    next.message = message;
    next.messageOverride = false;
    emitState(std::move(next));
}

} // namespace corvalind
