/*
 * Keeps the queue of requests waiting on one pad and publishes changes to it as new SignatureState
 * values. startSignaturePad() adds the first two events; onSubscribe() then opens the stream,
 * whose signals come back as further events that read the list, queue a request or remove one. The
 * answer handlers write through m_signatures and end in settle() once the request is done, or in
 * fail(), which leaves it queued for another try. m_finished ties these paths together: ids only
 * go in, and mergeRequests() and onQueue() both consult it, so a late read or message cannot
 * revive a finished request.
 */
#include "features/signature_pad/blocs/signature_bloc.h"

#include "core/logger.h"
#include "features/shell/blocs/caught_failure.h"
#include "repositories/common/failures.h"

#include <qcoro/qcorotimer.h>

namespace corvalind {

using namespace Qt::StringLiterals;
using namespace signature_pad;

namespace {

// Fallback texts for fail(), used when the caught failure yields no user message of its own.
// kLoadFailed serves both the list read and the opening of the channel, kWriteFailed both
// signatures and codes.
const QString kLoadFailed = u"Die Anfragen konnten nicht geladen werden."_s;
const QString kOffersFailed = u"Die Angebote konnten nicht geladen werden."_s;
const QString kWriteFailed = u"Die Antwort konnte nicht gesendet werden."_s;
const QString kCancelFailed = u"Die Anfrage konnte nicht abgebrochen werden."_s;

// Position of the first request with this id, or -1, which callers test with >= 0 before they
// index.
qsizetype indexOf(const QList<JobToSign> &queue, const QString &id)
{
    for (qsizetype i = 0; i < queue.size(); ++i)
        if (queue[i].id == id)
            return i;
    return -1;
}

// The queue comes in by value, so the list held in the current state stays untouched; an unknown
// id gives back an equal list.
QList<JobToSign> without(QList<JobToSign> queue, const QString &id)
{
    queue.removeIf([&](const JobToSign &request) { return request.id == id; });
    return queue;
}

} // namespace

// An absent optional means "keep", so emptying the queue takes an engaged optional holding an
// empty list. An old message therefore survives later changes of status; only the status tells
// whether it is current.
SignatureState SignatureState::copyWith(SignatureStatus next, const Changes &changes) const
{
    SignatureState copy = *this;
    copy.status = next;
    if (changes.offers)
        copy.offers = *changes.offers;
    if (changes.offerImages)
        copy.offerImages = *changes.offerImages;
    if (changes.jobsToSign)
        copy.jobsToSign = *changes.jobsToSign;
    if (changes.message)
        copy.message = changes.message;
    return copy;
}

SignatureState SignatureState::copyWith(SignatureStatus next) const
{
    SignatureState copy = *this;
    copy.status = next;
    return copy;
}

// Listed [A, B, C] with queued [C', D] and finished {A} gives [B, C', D]: A is skipped, B is taken
// as listed, C is replaced by the channel's copy, and D is appended because the read did not
// contain it.
QList<JobToSign> mergeRequests(const QList<JobToSign> &listed, const QList<JobToSign> &queued,
                               const QSet<QString> &finished)
{
    QList<JobToSign> merged;
    // Ids already placed in the result; they keep a request that is in both lists, or twice in
    // one, from appearing twice.
    QSet<QString> taken;
    for (const JobToSign &request : listed) {
        if (request.isAnswered() || finished.contains(request.id) || taken.contains(request.id))
            continue;
        const qsizetype known = indexOf(queued, request.id);
        merged << (known >= 0 ? queued[known] : request);
        taken.insert(request.id);
    }
    for (const JobToSign &request : queued) {
        if (!taken.contains(request.id) && !finished.contains(request.id)) {
            merged << request;
            taken.insert(request.id);
        }
    }
    return merged;
}

SignatureBloc::SignatureBloc(std::shared_ptr<AppwriteOfferRepository> offers,
                             std::shared_ptr<SignatureRepository> signatures, qint64 keypadNumber)
    : Bloc(SignatureState{.keypadNumber = keypadNumber})
    , m_offers(std::move(offers))
    , m_signatures(std::move(signatures))
{
    // Each alternative of SignatureEvent has its handler registered here, so a new event type
    // needs a line in this list as well.
    on(&SignatureBloc::onLoadOffers);
    on(&SignatureBloc::onLoadJobsToSign);
    on(&SignatureBloc::onSubscribe);
    on(&SignatureBloc::onQueue);
    on(&SignatureBloc::onRemove);
    on(&SignatureBloc::onCancel);
    on(&SignatureBloc::onProcessSignature);
    on(&SignatureBloc::onProcessCode);
    on(&SignatureBloc::onSkip);
}

// LoadJobsToSign is not added here on purpose: the live signal connected in onSubscribe() triggers
// that read.
void startSignaturePad(const std::shared_ptr<SignatureBloc> &bloc)
{
    bloc->add(LoadOffers{});
    bloc->add(SubscribeJobsToSign{});
}

bool SignatureBloc::isQueued(const QString &id) const { return indexOf(state().jobsToSign, id) >= 0; }

// The id is recorded even when the request has already left the queue; the list then stays as it
// is and only the status changes.
void SignatureBloc::settle(const QString &id, SignatureStatus status)
{
    m_finished.insert(id);
    emitState(state().copyWith(status, {.jobsToSign = without(state().jobsToSign, id)}));
}

// Called from inside catch handlers only. The exception is not passed along, just a description of
// what was being done, so keep new calls within a handler too.
void SignatureBloc::fail(const QString &description, const QString &fallback)
{
    const QString message = caughtUserMessage(description).value_or(fallback);
    emitState(state().copyWith(SignatureStatus::error, {.message = message}));
}

namespace {

// Closing never stops at a failure here: the pad page is being left.
void closeChannel(const QPointer<SignatureStream> &stream, const std::shared_ptr<SignatureRepository> &signatures)
{
    try {
        if (stream)
            stream->close();
        signatures->cancelSubscription();
    } catch (const std::exception &error) {
        logger().error(u"Fehler beim Schließen der Anfragen des Unterschriftenpads: "_s +
                       QString::fromUtf8(error.what()));
    }
}

} // namespace

QCoro::Task<> SignatureBloc::onLoadOffers(LoadOffers)
{
    emitState(state().copyWith(SignatureStatus::loading));
    try {
        const AppwriteOfferRepository::Page page = co_await m_offers->listOffers(0, true);
        // The images already in the state are handed over with the new offers. Offers and images
        // are then emitted in one step, so no state pairs a new list with the old images.
        const OfferImages images = co_await m_offers->loadOfferImages(page.second, state().offerImages);
        emitState(state().copyWith(SignatureStatus::loaded, {.offers = page.second, .offerImages = images}));
    } catch (...) {
        fail(u"Fehler beim Laden der Angebote des Unterschriftenpads "_s, kOffersFailed);
    }
}

QCoro::Task<> SignatureBloc::onLoadJobsToSign(LoadJobsToSign)
{
    emitState(state().copyWith(SignatureStatus::loading));
    try {
        const QList<JobToSign> listed = co_await m_signatures->listJobsToSign(state().keypadNumber);
        // The queue and m_finished are read after the await, not before, so requests that arrived
        // or were finished while the read ran are taken into account.
        const QList<JobToSign> merged = mergeRequests(listed, state().jobsToSign, m_finished);
        emitState(state().copyWith(SignatureStatus::loaded, {.jobsToSign = merged}));
    } catch (...) {
        fail(u"Fehler beim Laden der Unterschriftsanfragen "_s, kLoadFailed);
    }
}

void SignatureBloc::onSubscribe(const SubscribeJobsToSign &)
{
    try {
        m_stream = m_signatures->signature(state().keypadNumber);
    } catch (...) {
        fail(u"Fehler beim Öffnen der Anfragen des Unterschriftenpads "_s, kLoadFailed);
        // Without a stream there is nothing to close or listen to, so the registrations below are
        // skipped.
        return;
    }
    const QPointer<SignatureStream> stream = m_stream;
    // The closure holds its own copies of the stream pointer and the repository, so closing needs
    // nothing from the bloc itself.
    registerCloseable([stream, signatures = m_signatures] { closeChannel(stream, signatures); });
    // The listeners hold the bloc weakly: a connection must not keep it alive, and a signal that
    // comes after its end finds no bloc and does nothing.
    std::weak_ptr<Bloc> weak = weak_from_this();
    listenUntilClose(stream.data(), &RecordStreamBase::changed, [weak, stream] {
        const auto self = weak.lock();
        if (!self || !stream || !stream->latest())
            return;
        // A message holding a bare id means the request is gone; one holding a JobToSign brings a
        // new or changed request. Both go through add(), so they are handled as ordinary events.
        const SignatureMessage &message = *stream->latest();
        if (const auto *id = std::get_if<QString>(&message))
            self->add(RemoveJobToSign{.id = *id});
        else if (const auto *request = std::get_if<JobToSign>(&message))
            self->add(QueueJobToSign{.request = *request});
    });
    // Every time the channel is live (at first and after a reconnect) the open requests are read once: what was
    // created before the channel could hear it comes from the read, what comes later from the channel.
    listenUntilClose(stream.data(), &RecordStreamBase::live, [weak] {
        if (const auto self = weak.lock())
            self->add(LoadJobsToSign{});
    });
}

void SignatureBloc::onQueue(const QueueJobToSign &event)
{
    const JobToSign &request = event.request;
    if (m_finished.contains(request.id))
        return;
    QList<JobToSign> queue = state().jobsToSign;
    const qsizetype known = indexOf(queue, request.id);
    // An answered request (this pad's own write coming back) is done: it is never shown a second time.
    if (request.isAnswered()) {
        m_finished.insert(request.id);
        if (known >= 0)
            emitState(state().copyWith(SignatureStatus::loaded, {.jobsToSign = without(queue, request.id)}));
        return;
    }
    // A known request is replaced in place, so an update to the head does not move it off the
    // screen; a new one joins at the end.
    if (known >= 0)
        queue[known] = request;
    else
        queue << request;
    emitState(state().copyWith(SignatureStatus::loaded, {.jobsToSign = queue}));
}

void SignatureBloc::onRemove(const RemoveJobToSign &event)
{
    // The id is recorded even if the request was not queued, so a list read still under way cannot
    // bring it in afterwards. Nothing is emitted in that case, which leaves a running loading
    // status alone.
    const bool queued = isQueued(event.id);
    m_finished.insert(event.id);
    if (queued)
        emitState(state().copyWith(SignatureStatus::loaded, {.jobsToSign = without(state().jobsToSign, event.id)}));
}

// The event is taken by value, as in the other coroutine handlers, because it is used again after
// the await and must live in the coroutine frame.
QCoro::Task<> SignatureBloc::onCancel(CancelSignatureRequest event)
{
    if (!isQueued(event.request.id))
        co_return;
    emitState(state().copyWith(SignatureStatus::loading));
    try {
        co_await m_signatures->cancelRequest(event.request, false);
    } catch (const NotFoundError &) {
        // The counter withdrew it meanwhile: it is gone all the same.
    } catch (...) {
        fail(u"Fehler beim Abbrechen einer Unterschriftsanfrage "_s, kCancelFailed);
        co_return;
    }
    settle(event.request.id, SignatureStatus::loaded);
}

QCoro::Task<> SignatureBloc::onProcessSignature(ProcessSignatureRequest event)
{
    // Checked before anything is sent: an empty drawing reports kEmptySignature and leaves the
    // request queued, so the customer can sign and confirm again.
    if (event.png.isEmpty()) {
        emitState(state().copyWith(SignatureStatus::error, {.message = kEmptySignature}));
        co_return;
    }
    if (!isQueued(event.request.id))
        co_return;
    emitState(state().copyWith(SignatureStatus::loading));
    try {
        // The upload has to come first, since the answer written to the request carries the id of
        // the uploaded file.
        const QString fileId = co_await m_signatures->uploadSignature(event.png, event.request);
        const JobToSign answer = event.request.copyWith({.signatureId = fileId});
        co_await m_signatures->confirmSignature(answer);
    } catch (const NotFoundError &) {
        logger().info(u"Unterschriftsanfrage wurde vor der Antwort zurückgezogen"_s);
        // The request was withdrawn, so it leaves the queue as loaded, without the pause and
        // without a confirmation.
        settle(event.request.id, SignatureStatus::loaded);
        co_return;
    } catch (...) {
        fail(u"Fehler beim Senden einer Unterschrift "_s, kWriteFailed);
        co_return;
    }
    // Recorded before the pause: from here on, the pad's own answer coming back over the channel
    // is dropped at the top of onQueue(), which would otherwise take the request out of the queue
    // before the 500 ms are over.
    m_finished.insert(event.request.id);
    co_await QCoro::sleepFor(kConfirmDelay);
    settle(event.request.id, SignatureStatus::confirmed);
}

// Unlike a signature, a code ends in loaded at once, with no pause and no confirmed status. A
// withdrawn request is only logged and then falls through to the same settle(). An empty code is
// passed on as it is.
QCoro::Task<> SignatureBloc::onProcessCode(ProcessCodeRequest event)
{
    if (!isQueued(event.request.id))
        co_return;
    emitState(state().copyWith(SignatureStatus::loading));
    try {
        const JobToSign answer = event.request.copyWith({.enteredCode = event.code});
        co_await m_signatures->confirmSignature(answer);
    } catch (const NotFoundError &) {
        logger().info(u"Codeanfrage wurde vor der Antwort zurückgezogen"_s);
    } catch (...) {
        fail(u"Fehler beim Senden eines Sperrcodes "_s, kWriteFailed);
        co_return;
    }
    settle(event.request.id, SignatureStatus::loaded);
}

// Leaves the confirmed status; the queue was already updated by settle(), so only the status
// changes.
void SignatureBloc::onSkip(const SkipAnimation &) { emitState(state().copyWith(SignatureStatus::loaded)); }

} // namespace corvalind
