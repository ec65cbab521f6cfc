#pragma once

#include "bloc/bloc.h"
#include "repositories/store_repository/models/custom_smtp.h"
#include "repositories/store_repository/store_repo.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace corvalind {

// `success`: the test mail left; the save of the tested settings follows.
enum class SmtpStatus { initial, loading, loaded, saved, success, error };

// The shop's own mail server page. The server keeps the password and never sends it: the page shows only whether
// one is stored.
struct SmtpState
{
    SmtpStatus status = SmtpStatus::initial;
    std::optional<CustomSMTP> smtp{};
    bool ssl = true;
    std::optional<QString> message{};
    bool messageOverride = false;

    bool operator==(const SmtpState &) const = default;
};

namespace smtp_settings {

struct ChangeSSL
{
    bool ssl = true;
};
// Stores the settings, or removes them with none.
struct EditSMTP
{
    std::optional<CustomSMTP> smtp;
};
// Sends the test mail through these settings; when it left, stores them.
struct TestSMTP
{
    QString senderName;
    QString recipient;
    CustomSMTP smtp;
};

} // namespace smtp_settings

using SmtpEvent = std::variant<smtp_settings::ChangeSSL, smtp_settings::EditSMTP, smtp_settings::TestSMTP>;

// Sends the test mail (sender's display name, recipient, server); throws mail::MailError when it did not leave.
using SmtpTestMail = std::function<QCoro::Task<void>(QString, QString, CustomSMTP)>;

class SmtpBloc : public Bloc<SmtpEvent, SmtpState>
{
public:
    SmtpBloc(std::optional<CustomSMTP> stored, std::shared_ptr<StoreRepository> stores, SmtpTestMail testMail);

private:
    void onChangeSsl(const smtp_settings::ChangeSSL &event);
    QCoro::Task<> onEdit(smtp_settings::EditSMTP event);
    QCoro::Task<> onTest(smtp_settings::TestSMTP event);
    void emitStatus(SmtpStatus status, std::optional<QString> message = std::nullopt, bool messageOverride = false);

    std::shared_ptr<StoreRepository> m_stores;
    SmtpTestMail m_testMail;
};

// The server as entered. An empty password field keeps the stored password (on the server) while user name and
// host stay the same; a typed one replaces it.
CustomSMTP enteredSmtp(const std::optional<CustomSMTP> &stored, QString userName, QString password, QString host,
                       qint64 port, bool ssl);

// Saved settings as the page keeps them: the typed password went to the server and is not kept here.
std::optional<CustomSMTP> storedForm(std::optional<CustomSMTP> saved);

} // namespace corvalind
