// The signature pad: intake and pick-up signatures, the lock code, and the return card.

#include "bloc/bloc_support.h"
#include "core/cache.h"
#include "core/logger.h"
#include "features/job_editor/blocs/add_job/add_job_bloc.h"
#include "features/job_editor/blocs/add_job/add_job_support.h"
#include "features/shell/blocs/caught_failure.h"
#include "repositories/common/user_message.h"

#include <QPointer>

namespace corvalind {

using namespace Qt::StringLiterals;
using add_job_support::pause;
using add_job_support::quoted;

namespace {

// Both texts reach the user through withdrawCancelledRequest: as the message once the request is
// withdrawn, and as the fallback when withdrawing fails without a user message of its own.
const QString kCustomerCancelled = u"Speichern durch den Kunden abgebrochen (Unterschriftenpad)"_s;
const QString kCodeRefused = u"Passwortangabe durch den Kunden abgelehnt"_s;

// The pad this device sends its requests to; pad 1 unless the device was set up for another.
qint64 padNumber()
{
    // A missing or non-numeric entry leaves ok false, and zero or a negative number is no pad
    // either: "abc", 0 and -3 all give pad 1, while "4" gives 4.
    bool ok = false;
    const qint64 number = cache().value(cache_keys::keypadNumber).toLongLong(&ok);
    return ok && number > 0 ? number : 1;
}

// Withdraws a request without holding up the caller; a failure is only logged.
QCoro::Task<> withdrawQuietly(std::shared_ptr<SignatureRepository> signatures, JobToSign request, QString failureLog)
{
    // onRequestSignature does not await this task, so an exception leaving it would reach nobody.
    // The parameters are taken by value because the coroutine outlives the statement that starts
    // it.
    try {
        co_await signatures->cancelRequest(request);
    } catch (...) {
        logCaughtFailure(failureLog);
    }
}

// The pad wrote the code: after a moment (so the pad shows its confirmation) the request is removed and the
// code handed on.
QCoro::Task<> takeCode(std::shared_ptr<AddJobBloc> bloc, JobToSign answered)
{
    // The shared pointer held by this coroutine keeps the bloc alive over the pause and the
    // withdrawal.
    co_await pause(std::chrono::seconds(1));
    try {
        co_await bloc->repositories().signatures->cancelRequest(answered);
    } catch (...) {
        logCaughtFailure(u"Fehler beim Abbrechen einer Codeanfrage "_s);
    }
    // A failed withdrawal must not lose the code, so it is handed on either way. An answer without
    // a code goes out as an empty string, for which AddJobState::copyWith keeps the code it
    // already holds.
    bloc->add(add_job::CodeGiven{.code = answered.enteredCode.value_or(QString())});
}

} // namespace

// Cuts the connections and forgets the awaited id before the subscription ends, so nothing the
// ending stream emits can reach a handler. Clearing the id also makes takePadAnswer drop a read
// that readPadAnswer still has under way. The exchange lets a second call pass without cancelling
// the subscription again.
void AddJobBloc::stopFollowingPad()
{
    QObject::disconnect(m_padConnection);
    QObject::disconnect(m_padLiveConnection);
    m_padAwaitedId.clear();
    if (std::exchange(m_followingPad, false))
        m_repositories.signatures->cancelSubscription();
}

// Listens for the answer to one request in two ways, the stream's changes and a single read
// whenever the stream goes live; both end in takePadAnswer, which lets only one through. The
// awaited id is set before either connection exists, because an answer is accepted only when it
// matches that id.
void AddJobBloc::followRequest(qint64 pad, const QString &requestId, PadAnswerHandler onAnswer)
{
    QPointer<SignatureStream> stream = m_repositories.signatures->signature(pad, requestId);
    m_followingPad = true;
    m_padAwaitedId = requestId;
    // The handlers hold the bloc weakly, so an open request does not keep a closed editor alive;
    // each locks the pointer before use.
    std::weak_ptr<Bloc> weak = weak_from_this();
    m_padConnection = QObject::connect(stream, &RecordStreamBase::changed, notifier(),
                                       [weak, stream, requestId, onAnswer] {
                                           // The stream is a QPointer and may have been deleted
                                           // meanwhile, so it is tested together with the bloc
                                           // before its latest value is read.
                                           const auto self = std::static_pointer_cast<AddJobBloc>(weak.lock());
                                           if (self && stream && stream->latest())
                                               self->takePadAnswer(requestId, *stream->latest(), onAnswer);
                                       });
    // The pad may have answered before the server carried the stream (or while its connection was replaced):
    // such an answer is never heard, so the request is read once the stream listens.
    m_padLiveConnection = QObject::connect(stream, &RecordStreamBase::live, notifier(), [weak, requestId, onAnswer] {
        if (const auto self = std::static_pointer_cast<AddJobBloc>(weak.lock()))
            readPadAnswer(self, requestId, onAnswer);
    });
}

// Runs on its own after the live signal, so it takes its arguments by value, holds the bloc by
// shared pointer and logs its failures itself.
QCoro::Task<> AddJobBloc::readPadAnswer(std::shared_ptr<AddJobBloc> bloc, QString requestId, PadAnswerHandler onAnswer)
{
    SignatureMessage answer;
    try {
        answer = co_await bloc->m_repositories.signatures->answerOf(requestId);
    } catch (...) {
        // The stream still follows the request; only an answer given before it listened could be missed.
        logCaughtFailure(u"Fehler beim Lesen einer Anfrage an das Unterschriftenpad "_s);
        co_return;
    }
    // The editor may have been closed while the read was under way; its answer is then dropped.
    if (!bloc->isClosed())
        bloc->takePadAnswer(requestId, answer, onAnswer);
}

void AddJobBloc::takePadAnswer(const QString &requestId, const SignatureMessage &answer,
                               const PadAnswerHandler &onAnswer)
{
    // Drops a message without an answer and one for another request: when "B" is awaited, a late
    // answer to "A" ends here. The empty test is needed because a cleared m_padAwaitedId is itself
    // empty and would equal an empty request id.
    if (std::holds_alternative<std::monostate>(answer) || requestId.isEmpty() || m_padAwaitedId != requestId)
        return;
    // Only the first answer counts, whether the stream or the read brought it: the editor's own deletion of the
    // request follows it, and the other way may bring the same answer again.
    m_padAwaitedId.clear();
    // m_followingPad stays true here. The event that onAnswer adds leads to the code that resets
    // it, and on a cancellation stopFollowingPad still needs it to end the subscription.
    QObject::disconnect(m_padConnection);
    QObject::disconnect(m_padLiveConnection);
    onAnswer(*this, answer);
}

void AddJobBloc::followPad(qint64 pad, const QString &requestId, add_job::RequestSignature request)
{
    // The request is captured by value because the answer comes long after onRequestSignature has
    // finished. A string answer means the request was cancelled; std::get is sound after that
    // test, since takePadAnswer has already filtered out the monostate.
    followRequest(pad, requestId, [request](AddJobBloc &bloc, const SignatureMessage &answer) {
        if (std::holds_alternative<QString>(answer)) {
            bloc.add(add_job::CancelSignature{});
            return;
        }
        bloc.add(add_job::ProcessSignature{.jobToSign = std::get<JobToSign>(answer),
                                           .type = request.type,
                                           .customer = request.customer,
                                           .store = request.store,
                                           .worker = request.worker,
                                           .loaner = request.loaner});
    });
}

void AddJobBloc::followCode(qint64 pad, const QString &requestId)
{
    followRequest(pad, requestId, [](AddJobBloc &bloc, const SignatureMessage &answer) {
        // After the code the request is removed by the editor itself; that deletion is no refusal.
        if (std::holds_alternative<QString>(answer)) {
            bloc.add(add_job::CancelCode{});
            return;
        }
        // Not awaited: takeCode pauses for a second and then adds CodeGiven itself.
        takeCode(std::static_pointer_cast<AddJobBloc>(bloc.shared_from_this()), std::get<JobToSign>(answer));
    });
}

QCoro::Task<> AddJobBloc::onRequestSignature(add_job::RequestSignature request)
{
    if (refusesSave())
        co_return;
    emitState(state().withStatus(AddJobStatus::loading));
    // This test must come before stopFollowingPad, which resets m_followingPad. The old request is
    // withdrawn in the background so that a slow or failing deletion does not delay the new one.
    if (m_followingPad && state().jobToSign) {
        withdrawQuietly(m_repositories.signatures, *state().jobToSign,
                        u"Fehler beim Abbrechen einer vorrausgegangenen Unterschriftsanfrage "_s);
    }
    stopFollowingPad();
    try {
        const qint64 pad = padNumber();
        const std::optional<Customer> customer = request.customer ? request.customer : state().customer;
        // Kept in the bloc until the answer or a skip arrives, because the job that comes back
        // with the request is only the second choice there. It is set before the request is sent
        // and dropped again if sending fails.
        m_jobAwaitingPad = request.job;
        m_loanerAnswerAwaitingPad = request.loaner;
        const JobToSign package = JobToSign::packageJobForSigning(request.job, customer, pad, request.type);
        const JobToSign stored = co_await m_repositories.signatures->createRequest(package);
        // The stored request goes into the state because cancelling and skipping look there for
        // what to withdraw. Its id, not that of the package, is the one to follow.
        emitState(state().copyWith({.status = AddJobStatus::awaitingSignature, .jobToSign = stored}));
        followPad(pad, stored.id, request);
    } catch (...) {
        m_jobAwaitingPad.reset();
        const QString text = caughtUserMessage(u"Fehler beim Erstellen einer Unterschriftsanfrage "_s)
                                 .value_or(u"Die Anfrage an das Unterschriftenpad konnte nicht gesendet werden."_s);
        emitState(state().failed(text, false));
    }
}

// Turns the pad's answer into a save: the request is removed, the waiting job is completed with
// card, status and signature, and then AddJob or EditJob is added. takePadAnswer has already cut
// the connections, so removing the request here does not come back as a cancellation.
QCoro::Task<> AddJobBloc::onProcessSignature(add_job::ProcessSignature answer)
{
    try {
        co_await m_repositories.signatures->cancelRequest(answer.jobToSign);
    } catch (...) {
        // The answer is already in hand, so a request that cannot be removed does not stop the
        // save.
        logCaughtFailure(u"Fehler beim Abbrechen einer Unterschriftsanfrage "_s);
    }
    m_followingPad = false;
    if (answer.type == SignatureType::codeRequest)
        co_return;
    // The job the screen built keeps its pictures and unsaved entries; the pad adds signature, status and card.
    std::optional<Job> job = m_jobAwaitingPad ? m_jobAwaitingPad : answer.jobToSign.job;
    m_jobAwaitingPad.reset();
    if (!job) {
        emitState(state().copyWith({.status = AddJobStatus::error,
                                    .message = u"Die Antwort des Unterschriftenpads enthält keinen Auftrag."_s,
                                    .jobToSign = cleared<JobToSign>()}));
        co_return;
    }
    // An empty field keeps the card the job already has; it does not erase it.
    const QString card = state().returnCardController->text();
    if (!card.isEmpty())
        job->returnCard = card;
    if (state().statusElement)
        job->status = state().statusElement;
    // Only a stored image counts as signed; an empty id or an older pad's "na" leaves the job unsigned.
    const bool signedNow = answer.jobToSign.carriesSignature();
    const QString signatureId = signedNow ? *answer.jobToSign.signatureId : QString();
    emitState(state().copyWith({.jobToSign = cleared<JobToSign>()}));
    if (answer.type == SignatureType::jobCreated) {
        logger().info(u"Processing job created signature and adding return card: "_s + quoted(card));
        job->signedCreated = signedNow;
        job->signatureIDCreated = signatureId;
        add(add_job::AddJob{.job = *job, .customer = answer.customer, .store = answer.store, .worker = answer.worker});
        co_return;
    }
    // Any type other than codeRequest and jobCreated ends here and is saved as a finished job,
    // with or without a signature.
    job->signedFinished = signedNow;
    job->signatureIDFinished = signatureId;
    add(add_job::EditJob{
        .job = *job, .store = answer.store, .worker = answer.worker, .signatureDone = true, .loaner = answer.loaner});
}

// Saves the waiting job without a signature. Problems are thrown as UserMessage and turned into a
// failed state by the catch below, so a failed withdrawal also means that nothing is saved.
QCoro::Task<> AddJobBloc::onSkipRequestSignature(add_job::SkipRequestSignature skip)
{
    try {
        const std::optional<JobToSign> request = state().jobToSign;
        if (!request)
            throw UserMessage(u"Es wartet keine Unterschrift am Unterschriftenpad."_s);
        // Following must end before the deletion, or the editor's own removal of the request could
        // be taken for a cancellation by the customer.
        stopFollowingPad();
        co_await m_repositories.signatures->cancelRequest(*request);
        std::optional<Job> job = m_jobAwaitingPad ? m_jobAwaitingPad : request->job;
        m_jobAwaitingPad.reset();
        // A skipped pick-up signature closes the job all the same; a loaner the customer kept stays out.
        const job_dialogs::LoanerAnswer loaner = std::exchange(m_loanerAnswerAwaitingPad,
                                                               job_dialogs::LoanerAnswer::unasked) ==
                job_dialogs::LoanerAnswer::keptOut
            ? job_dialogs::LoanerAnswer::keptOut
            : job_dialogs::LoanerAnswer::returned;
        if (!job)
            throw UserMessage(u"Die Anfrage an das Unterschriftenpad enthält keinen Auftrag."_s);
        if (state().statusElement)
            job->status = state().statusElement;
        // The card comes from the event here, while onProcessSignature reads it from the text
        // field.
        if (skip.returnCard)
            job->returnCard = skip.returnCard;
        if (request->type == SignatureType::jobCreated)
            add(add_job::AddJob{.job = *job, .customer = skip.customer, .store = skip.store, .worker = skip.worker});
        else if (request->type == SignatureType::jobArchived)
            add(add_job::EditJob{
                .job = *job, .store = skip.store, .worker = skip.worker, .signatureDone = true, .loaner = loaner});
        emitState(state().copyWith({.jobToSign = cleared<JobToSign>()}));
    } catch (...) {
        const QString text = caughtUserMessage(u"Fehler beim Überspringen einer Unterschrift "_s)
                                 .value_or(u"Die Unterschrift konnte nicht übersprungen werden."_s);
        emitState(state().failed(text, false));
    }
}

// Shared end of both cancellations. With no request in the state nothing is withdrawn, yet the
// message is still shown.
QCoro::Task<> AddJobBloc::withdrawCancelledRequest(QString failureLog, QString message)
{
    try {
        stopFollowingPad();
        if (const std::optional<JobToSign> request = state().jobToSign)
            co_await m_repositories.signatures->cancelRequest(*request, true, false);
        // Dropped only after the withdrawal succeeded; when it throws, the waiting job stays in
        // place.
        m_jobAwaitingPad.reset();
        emitState(state().copyWith({.status = AddJobStatus::error,
                                    .messageOverride = true,
                                    .message = message,
                                    .jobToSign = cleared<JobToSign>()}));
    } catch (...) {
        const QString text = caughtUserMessage(failureLog).value_or(message);
        emitState(state().failed(text, false));
    }
}

QCoro::Task<> AddJobBloc::onCancelSignature(add_job::CancelSignature)
{
    co_await withdrawCancelledRequest(u"Fehler bei einem Abbrechen der Unterschrift "_s, kCustomerCancelled);
}

QCoro::Task<> AddJobBloc::onCancelCode(add_job::CancelCode)
{
    co_await withdrawCancelledRequest(u"Fehler bei einem Abbrechen des Codes "_s, kCodeRefused);
}

QCoro::Task<> AddJobBloc::onRequestCode(add_job::RequestCode)
{
    // One request at a time: a code request must not withdraw a signature the customer is giving.
    if (state().jobToSign && m_followingPad) {
        emitState(state().failed(u"Am Unterschriftenpad wartet bereits eine Anfrage."_s, true));
        co_return;
    }
    emitState(state().withStatus(AddJobStatus::loading));
    try {
        const qint64 pad = padNumber();
        const JobToSign stored = co_await m_repositories.signatures->createRequest(JobToSign::codeRequest(pad));
        followCode(pad, stored.id);
        // The status goes back to loaded, not to awaitingSignature as for a signature. The stored
        // request in the state is what onCancelCode withdraws and what blocks a second code
        // request.
        emitState(state().copyWith({.status = AddJobStatus::loaded, .jobToSign = stored}));
    } catch (...) {
        const QString text = caughtUserMessage(u"Fehler beim Erstellen einer Codeanfrage "_s)
                                 .value_or(u"Die Codeanfrage konnte nicht gesendet werden."_s);
        emitState(state().failed(text, false));
    }
}

void AddJobBloc::onCodeGiven(const add_job::CodeGiven &event)
{
    // takeCode has already tried to remove the request, so only the bloc's own record of it is
    // cleared.
    m_followingPad = false;
    emitState(
        state().copyWith({.status = AddJobStatus::gotCode, .jobToSign = cleared<JobToSign>(), .code = event.code}));
}

void AddJobBloc::onRequestReturnCard(const add_job::RequestReturnCard &)
{
    emitState(state().withStatus(AddJobStatus::awaitingCard));
}

} // namespace corvalind
