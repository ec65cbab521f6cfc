#pragma once

#include "features/settings/blocs/smtp/smtp_bloc.h"
#include "features/settings/screens/page_pattern/settings_page_frame.h"

class QAbstractButton;
class QLabel;

namespace corvalind {

// "SMTP-Client": the shop's own outgoing mail server, with a test mail to the shop's own address that stores the
// settings once it left. A stored password is never shown: the page says whether one is stored, and an empty
// password field keeps it.
class SmtpScreen : public SettingsPageFrame
{
    Q_OBJECT
public:
    // `shopName` and `shopEmail` are the test mail's sender name and recipient.
    SmtpScreen(std::shared_ptr<SmtpBloc> bloc, QString shopName, QString shopEmail, QWidget *parent = nullptr);

    QLabel *passwordState() const { return m_passwordState; }

private:
    CustomSMTP entered() const;
    void render(const SmtpState &state);
    void listen(const SmtpState &state);
    void removeSettings();

    std::shared_ptr<SmtpBloc> m_bloc;
    QString m_shopName;
    QString m_shopEmail;
    CustomTextField *m_user = nullptr;
    CustomTextField *m_password = nullptr;
    CustomTextField *m_host = nullptr;
    CustomTextField *m_port = nullptr;
    QLabel *m_passwordState = nullptr;
    QAbstractButton *m_ssl = nullptr;
    QWidget *m_delete = nullptr;
    bool m_leaving = false;
};

// The check of the user name: the mail servers a shop uses sign in with the whole e-mail address.
std::optional<QString> checkSmtpUser(const QString &text);

// The check of a port: a whole number from 1 to 65535.
std::optional<QString> checkPort(const QString &text);

} // namespace corvalind
