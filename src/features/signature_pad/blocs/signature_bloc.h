#pragma once

#include "bloc/bloc.h"
#include "repositories/offer_repository/appwrite_offer_repository.h"
#include "repositories/signature_repository/signature_repo.h"

#include <QByteArray>
#include <QSet>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <variant>

namespace corvalind {

enum class SignatureStatus { loaded, loading, confirmed, error };

// The pad's view of the counter's requests: the queue of open requests for this pad (its head is on screen) and
// the offers shown while it is empty.
struct SignatureState
{
    SignatureStatus status = SignatureStatus::loaded;
    QList<Offer> offers{};
    OfferImages offerImages{};
    QList<JobToSign> jobsToSign{};
    qint64 keypadNumber = 1;
    std::optional<QString> message{};

    struct Changes
    {
        std::optional<QList<Offer>> offers{};
        std::optional<OfferImages> offerImages{};
        std::optional<QList<JobToSign>> jobsToSign{};
        std::optional<QString> message{};
    };
    // The status always; a field not given keeps its value, the pad number never changes.
    SignatureState copyWith(SignatureStatus next, const Changes &changes) const;
    SignatureState copyWith(SignatureStatus next) const;

    bool operator==(const SignatureState &) const = default;
};

namespace signature_pad {

inline const QString kEmptySignature = QStringLiteral("Bitte unterschreiben Sie im Feld, bevor Sie bestätigen.");

struct LoadOffers
{ };
struct LoadJobsToSign
{ };
struct SubscribeJobsToSign
{ };
struct QueueJobToSign
{
    JobToSign request;
};
struct RemoveJobToSign
{
    QString id;
};
struct CancelSignatureRequest
{
    JobToSign request;
};
// The PNG of the drawn signature; empty when the field holds no stroke.
struct ProcessSignatureRequest
{
    JobToSign request;
    QByteArray png;
};
struct ProcessCodeRequest
{
    JobToSign request;
    QString code;
};
struct SkipAnimation
{ };

} // namespace signature_pad

using SignatureEvent =
    std::variant<signature_pad::LoadOffers, signature_pad::LoadJobsToSign, signature_pad::SubscribeJobsToSign,
                 signature_pad::QueueJobToSign, signature_pad::RemoveJobToSign, signature_pad::CancelSignatureRequest,
                 signature_pad::ProcessSignatureRequest, signature_pad::ProcessCodeRequest,
                 signature_pad::SkipAnimation>;

// The queue after a list read: the listed open requests in the server's order, each in the newer form when the
// channel already brought it, then the requests the channel brought that the read could not see yet. Requests
// already answered, and those this pad has finished with, stay out.
QList<JobToSign> mergeRequests(const QList<JobToSign> &listed, const QList<JobToSign> &queued,
                               const QSet<QString> &finished);

// The signature pad's state holder: follows the requests addressed to its pad number and writes the customer's
// answers back into them. Start it with startSignaturePad().
class SignatureBloc : public Bloc<SignatureEvent, SignatureState>
{
public:
    // How long the written signature stays on screen before the confirmation replaces it.
    static constexpr std::chrono::milliseconds kConfirmDelay{500};

    SignatureBloc(std::shared_ptr<AppwriteOfferRepository> offers, std::shared_ptr<SignatureRepository> signatures,
                  qint64 keypadNumber);

private:
    QCoro::Task<> onLoadOffers(signature_pad::LoadOffers);
    QCoro::Task<> onLoadJobsToSign(signature_pad::LoadJobsToSign);
    void onSubscribe(const signature_pad::SubscribeJobsToSign &);
    void onQueue(const signature_pad::QueueJobToSign &event);
    void onRemove(const signature_pad::RemoveJobToSign &event);
    QCoro::Task<> onCancel(signature_pad::CancelSignatureRequest event);
    QCoro::Task<> onProcessSignature(signature_pad::ProcessSignatureRequest event);
    QCoro::Task<> onProcessCode(signature_pad::ProcessCodeRequest event);
    void onSkip(const signature_pad::SkipAnimation &);

    // Whether the request is still waiting here; an answer is written only to the request it was made for.
    bool isQueued(const QString &id) const;
    // Takes the request out of the queue for good: a later read or echo does not bring it back.
    void settle(const QString &id, SignatureStatus status);
    void fail(const QString &description, const QString &fallback);

    std::shared_ptr<AppwriteOfferRepository> m_offers;
    std::shared_ptr<SignatureRepository> m_signatures;
    QPointer<SignatureStream> m_stream;
    QSet<QString> m_finished;
};

// The start of a pad: the offers, then the channel; the open requests are read each time the channel is live, so
// a request created while the read runs is heard on the channel.
void startSignaturePad(const std::shared_ptr<SignatureBloc> &bloc);

} // namespace corvalind
