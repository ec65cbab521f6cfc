#pragma once

#include "bloc/bloc.h"
#include "mail/support_mails.h"

#include <QString>

#include <functional>
#include <optional>
#include <variant>

namespace corvalind {

using mail::SupportCategory;

enum class SupportStatus { initial, loading, loaded, send, error };

// The support page: the kind of request, the signed-in user's address to put into the field once (every
// later state carries ""), and the failure text.
struct SupportState
{
    SupportStatus status = SupportStatus::initial;
    SupportCategory category = SupportCategory::generalRequest;
    QString email{};
    std::optional<QString> message{};

    bool operator==(const SupportState &) const = default;
};

namespace support {
struct SupportInitialized
{ };
struct ChangeCategory
{
    SupportCategory category;
};
struct SendSupportRequest
{
    QString title;
    QString email;
    QString description;
};
} // namespace support

using SupportEvent = std::variant<support::SupportInitialized, support::ChangeCategory, support::SendSupportRequest>;

// Sends the request with the log attached; completes when the mail left.
using SupportSender =
    std::function<QCoro::Task<void>(SupportCategory category, QString title, QString email, QString description)>;

// Sends support requests as e-mails. The texts stay in the page, so a failed or sent request can go again.
class SupportBloc : public Bloc<SupportEvent, SupportState>
{
public:
    SupportBloc(QString email, SupportSender send);

private:
    void onInitialized(const support::SupportInitialized &event);
    void onCategory(const support::ChangeCategory &event);
    QCoro::Task<> onSend(support::SendSupportRequest event);
    void emitStatus(SupportStatus status, std::optional<QString> message = std::nullopt);

    SupportSender m_send;
};

// The sender of the installation's support account.
SupportSender supportSender(mail::MailSettings settings);

} // namespace corvalind
