/*
 * Keeps the mail server settings of the page, saves them and tries them out with a test mail. A
 * test that succeeds queues the save itself, so tested settings reach the repository through the
 * same handler as an ordinary edit. The entered password is passed on to the repository or the
 * test mail but is blanked before the settings enter the state.
 */
#include "features/settings/blocs/smtp/smtp_bloc.h"

#include "features/shell/blocs/caught_failure.h"
#include "mail/mail_error.h"

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

const QString kTestFailed = u"Beim Senden der E-Mail ist ein Fehler aufgetreten"_s;
const QString kCheckTheData = u"Überprüfen Sie die Daten."_s;

} // namespace

// Without stored settings the encryption switch starts on.
SmtpBloc::SmtpBloc(std::optional<CustomSMTP> stored, std::shared_ptr<StoreRepository> stores, SmtpTestMail testMail)
    : Bloc(SmtpState{.smtp = stored, .ssl = stored ? stored->ssl : true})
    , m_stores(std::move(stores))
    , m_testMail(std::move(testMail))
{
    on(&SmtpBloc::onChangeSsl);
    on(&SmtpBloc::onEdit);
    on(&SmtpBloc::onTest);
}

// Changes the switch alone; `smtp` keeps the last saved settings until an edit succeeds.
void SmtpBloc::onChangeSsl(const smtp_settings::ChangeSSL &event)
{
    SmtpState next = state();
    next.status = SmtpStatus::loaded;
    next.ssl = event.ssl;
    next.messageOverride = false;
    emitState(std::move(next));
}

QCoro::Task<> SmtpBloc::onEdit(smtp_settings::EditSMTP event)
{
    emitStatus(SmtpStatus::loading);
    try {
        // Passed without a move because the same settings go into the state once the write has
        // succeeded; a failed write leaves the previous ones there.
        co_await m_stores->updateSMTPData(event.smtp);
        SmtpState next = state();
        next.status = SmtpStatus::saved;
        next.smtp = storedForm(std::move(event.smtp));
        next.message.reset();
        next.messageOverride = false;
        emitState(std::move(next));
    } catch (...) {
        emitStatus(SmtpStatus::error, caughtUserMessage(u"error saving the SMTP settings "_s));
    }
}

QCoro::Task<> SmtpBloc::onTest(smtp_settings::TestSMTP event)
{
    emitStatus(SmtpStatus::loading);
    try {
        co_await m_testMail(event.senderName, event.recipient, event.smtp);
    } catch (const mail::MailError &error) {
        // The cause (host, port, encryption, login) is what the user can mend; the detail stays in the log.
        caughtUserMessage(u"test mail failed "_s);
        // The mail error's own text goes in brackets between the two fixed sentences; other
        // exceptions give the same sentences without it.
        emitStatus(SmtpStatus::error, kTestFailed + u" ("_s + error.message() + u"). "_s + kCheckTheData, true);
        co_return;
    } catch (...) {
        caughtUserMessage(u"test mail failed "_s);
        emitStatus(SmtpStatus::error, kTestFailed + u". "_s + kCheckTheData, true);
        co_return;
    }
    // Emitted before the save is queued, so the test's success shows ahead of the loading state
    // that the edit emits.
    emitStatus(SmtpStatus::success);
    // From here onEdit reports the outcome: the page can still end in an error although the test
    // mail left.
    add(smtp_settings::EditSMTP{event.smtp});
}

// Called without a message, it clears the previous one, so an old failure text does not outlast
// the next attempt.
void SmtpBloc::emitStatus(SmtpStatus status, std::optional<QString> message, bool messageOverride)
{
    SmtpState next = state();
    next.status = status;
    next.message = std::move(message);
    next.messageOverride = messageOverride;
    emitState(std::move(next));
}

CustomSMTP enteredSmtp(const std::optional<CustomSMTP> &stored, QString userName, QString password, QString host,
                       qint64 port, bool ssl)
{
    // The server keeps a stored password for the server and user it was typed for, not for another.
    const bool keeps = password.isEmpty() && stored && stored->passwordSet && stored->userName == userName &&
        stored->host == host;
    // Worked out before the strings are moved below. With a password stored for user "a" on host
    // "h1", an empty field gives true for the same pair but false for host "h2"; a typed password
    // always gives true.
    const bool passwordSet = !password.isEmpty() || keeps;
    return CustomSMTP{.userName = std::move(userName),
                      .password = std::move(password),
                      .host = std::move(host),
                      .port = port,
                      .ssl = ssl,
                      .passwordSet = passwordSet};
}

std::optional<CustomSMTP> storedForm(std::optional<CustomSMTP> saved)
{
    // `passwordSet` is left alone, so the page still knows that a password exists; none stays
    // none.
    if (saved)
        saved->password.clear();
    return saved;
}

} // namespace corvalind
