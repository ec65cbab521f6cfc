/*
 * Edits, tests and removes the settings of an outgoing mail server. The text fields hold what is
 * typed until entered() combines it with the stored settings for a save or a test, while the SSL
 * switch is mirrored in the bloc's state. Each new state passes through render(), which adjusts
 * the widgets, and a change of status also through listen(), which shows notices or closes the
 * page. Removal is a save without settings, marked by `m_leaving` so that listen() can tell it
 * from other writes.
 */
#include "features/settings/screens/smtp/smtp_screen.h"

#include "components/container_icon_button.h"
#include "components/custom_app_bar.h"
#include "components/custom_text_field.h"
#include "components/notifications.h"
#include "components/theme.h"
#include "features/settings/screens/page_pattern/settings_form_parts.h"
#include "features/settings/screens/settings_icons.h"
#include "widgets/icons.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

const QString kIntro = u"Wenn Sie den SMTP-Server einrichten, werden E-Mails (wie Benachrichtigungen) in Ihrem Namen "
                       u"versand.\nSollten Sie keinen SMTP-Server eingerichtet haben, können Sie zwar "
                       u"Benachrichtigungen versenden, Antworten auf diese E-Mails erreichen Sie dann aber nicht. "_s;
const QString kProviderHint =
    u"Die Daten für Ihren spezifischen SMTP-Client, erfahren Sie von Ihrem E-Mail-Anbieter."_s;
// Mail never leaves unencrypted: off still demands STARTTLS, so the hint says which port each way belongs to
// instead of suggesting that switching it off gets round a connection problem.
const QString kSslHint =
    u"An: Die Verbindung ist von Anfang an verschlüsselt (SSL/TLS, meist Port 465). Aus: Die "
    u"Verbindung wird nach dem Aufbau mit STARTTLS verschlüsselt (meist Port 587). Unverschlüsselt "
    u"wird in keinem Fall gesendet."_s;

// The eye button under the password field: the open eye while the typed password is shown, the crossed-out eye
// while it is hidden (at first).
QToolButton *passwordVisibility(CustomTextField *password)
{
    auto *eye = new QToolButton;
    eye->setObjectName(u"passwordVisibility"_s);
    eye->setAutoRaise(true);
    // Echo mode, icon and texts are set together here, so they cannot disagree. Tooltip and
    // accessible name tell what the next press does, while the icon shows the present state.
    const auto show = [eye, password](bool visible) {
        password->lineEdit()->setEchoMode(visible ? QLineEdit::Normal : QLineEdit::Password);
        eye->setIcon(makeSettingsIcon(visible ? SettingsIcon::Eye : SettingsIcon::EyeOff));
        eye->setToolTip(visible ? u"Passwort verbergen"_s : u"Passwort anzeigen"_s);
        eye->setAccessibleName(eye->toolTip());
    };
    show(false);
    // The next state is derived from the field's echo mode, not from a flag of its own: Normal
    // leads to show(false), Password to show(true).
    QObject::connect(eye, &QToolButton::clicked, eye,
                     [password, show] { show(password->lineEdit()->echoMode() != QLineEdit::Normal); });
    return eye;
}

} // namespace

std::optional<QString> checkSmtpUser(const QString &text)
{
    static const QRegularExpression address(u"^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"_s);
    if (address.match(text.trimmed()).hasMatch())
        return std::nullopt;
    return u"Der Benutzername muss Ihre vollständige E-Mail-Adresse sein (z. B. werkstatt@beispiel.de)"_s;
}

std::optional<QString> checkPort(const QString &text)
{
    // Text that gives no whole number ends in the same message as a number out of range: 587 and
    // 65535 pass, 0 and 65536 do not.
    const std::optional<qint64> port = wholeNumber(text);
    if (port && *port >= 1 && *port <= 65535)
        return std::nullopt;
    return u"Bitte einen Port zwischen 1 und 65535 eingeben"_s;
}

SmtpScreen::SmtpScreen(std::shared_ptr<SmtpBloc> bloc, QString shopName, QString shopEmail, QWidget *parent)
    : SettingsPageFrame({.title = u"SMTP-Client"_s,
                         .saveLabel = u"SMTP-Client"_s,
                         .failureName = u"SMTP-Clients"_s,
                         .savedText = u"der SMTP-Client wurde erfolgreich gespeichert"_s},
                        parent)
    , m_bloc(std::move(bloc))
    , m_shopName(std::move(shopName))
    , m_shopEmail(std::move(shopEmail))
{
    setObjectName(u"smtpScreen"_s);
    const std::optional<CustomSMTP> &stored = m_bloc->state().smtp;
    // Created whether or not settings are stored; render() shows it only while there is something
    // to delete.
    m_delete = appBarDeleteAction(u"SMTP-Client löschen"_s, IconKind::Delete, this, [this] { removeSettings(); });
    m_delete->setObjectName(u"SMTP-Client löschen"_s);
    m_delete->setParent(appBar());
    appBar()->layout()->addWidget(m_delete);

    auto *intro = new QLabel(kIntro);
    intro->setWordWrap(true);
    form()->addWidget(intro);
    form()->addWidget(settingsHint(kProviderHint));
    m_user = addField(settingsField({.label = u"Benutzername"_s,
                                     .text = stored ? stored->userName : QString(),
                                     .required = true,
                                     .textCheck = checkSmtpUser}));
    // A password is needed only when none is stored yet; an empty field keeps the stored one.
    m_password = addField(settingsField(
        {.label = u"Passwort"_s, .kind = CustomKeyboardType::password, .required = !stored || !stored->passwordSet}));
    form()->addWidget(passwordVisibility(m_password));
    // Starts empty because render() writes the text, which changes when a password is stored or
    // removed.
    m_passwordState = settingsHint(QString());
    m_passwordState->setObjectName(u"passwordState"_s);
    form()->addWidget(m_passwordState);
    m_host = addField(settingsField({.label = u"Host"_s, .text = stored ? stored->host : QString(), .required = true}));
    // Without stored settings the field stays empty instead of showing a number, so the required
    // check asks for a port.
    m_port = addField(settingsField({.label = u"Port"_s,
                                     .text = stored ? QString::number(stored->port) : QString(),
                                     .kind = CustomKeyboardType::integer,
                                     .required = true,
                                     .textCheck = checkPort}));
    QWidget *ssl = settingsSwitchTile(
        {.description = kSslHint, .title = u"SSL verwenden"_s, .on = m_bloc->state().ssl, .changed = [this](bool on) {
             m_bloc->add(smtp_settings::ChangeSSL{on});
         }});
    // The tile's inner button is looked up by the tile's title, so the two strings have to stay
    // equal. entered() and render() use the pointer without a null check.
    m_ssl = ssl->findChild<QAbstractButton *>(u"SSL verwenden"_s);
    form()->addWidget(ssl);
    auto *test = new ContainerIconButton(
        {.onPressed =
             [this] {
                 // The test button runs the page's checks itself, so incomplete input sends no
                 // event. The typed values are tested, not the ones stored before.
                 if (checksPass())
                     m_bloc->add(smtp_settings::TestSMTP{m_shopName, m_shopEmail, entered()});
             },
         .label = u"SMTP-Client testen"_s,
         .icon = makeSettingsIcon(SettingsIcon::Mail, currentScheme().onSecondary),
         .color = currentScheme().secondary,
         .textColor = currentScheme().onSecondary});
    test->setObjectName(u"smtpTest"_s);
    form()->addWidget(test);
    setOnSave([this] { m_bloc->add(smtp_settings::EditSMTP{entered()}); });
    connectBuilder(this, m_bloc, [this](const SmtpState &state) { render(state); });
    // Passes on only a change of status. A second state with the same status, such as success
    // after success, therefore does not repeat the notice.
    connectListener(
        this, m_bloc, [this](const SmtpState &state) { listen(state); },
        [](const SmtpState &previous, const SmtpState &next) { return previous.status != next.status; });
    closeWithPage(this, m_bloc);
}

// Hands the stored settings along with the typed ones, so that an empty password field can keep
// the stored password. Port text that is no number becomes 0, a value checkPort() refuses.
CustomSMTP SmtpScreen::entered() const
{
    return enteredSmtp(m_bloc->state().smtp, m_user->text(), m_password->text(), m_host->text(),
                       wholeNumber(m_port->text()).value_or(0), m_ssl->isChecked());
}

void SmtpScreen::render(const SmtpState &state)
{
    setBusy(state.status == SmtpStatus::loading);
    // Settings can exist without a password, so both conditions count. Placeholder, hint and
    // required flag all follow this one value: once a first password is stored, the field may stay
    // empty.
    const bool stored = state.smtp && state.smtp->passwordSet;
    m_password->lineEdit()->setPlaceholderText(stored ? u"gespeichert"_s : QString());
    m_passwordState->setText(stored ? u"Ein Passwort ist gespeichert. Lassen Sie das Feld leer, um es zu behalten."_s
                                    : u"Es ist kein Passwort gespeichert."_s);
    m_password->setRequired(!stored);
    m_delete->setVisible(state.smtp.has_value());
    // A switch the user has just flipped already agrees with the state its event produced, so
    // nothing is set and the round from switch to bloc to page ends here.
    if (m_ssl->isChecked() != state.ssl)
        m_ssl->setChecked(state.ssl);
}

// Loading closes the page only during a removal. For a save or a test it shows no notice here, and
// render() displays the busy state.
void SmtpScreen::listen(const SmtpState &state)
{
    if (m_leaving && state.status == SmtpStatus::loading) {
        // The settings are being removed: what was typed into them goes with them.
        settle();
        leave();
        return;
    }
    // Success belongs to the test mail and names its recipient; a finished save arrives as `saved`
    // and is announced through the frame.
    if (state.status == SmtpStatus::success)
        showNotice(this, u"Versendet"_s,
                   u"die Testmail wurde an die E-Mail-Adresse "_s + m_shopEmail + u" versendet"_s);
    else if (state.status == SmtpStatus::error)
        announce(SettingsPageStatus::error, state.message, state.messageOverride);
    else if (state.status == SmtpStatus::saved)
        announce(SettingsPageStatus::saved, state.message, false);
}

void SmtpScreen::removeSettings()
{
    // The page goes as soon as the removal has started; the write finishes without it.
    m_leaving = true;
    // No value stands for no settings. `m_leaving` has to be set before this event is added,
    // because listen() reads it when the loading state arrives.
    m_bloc->add(smtp_settings::EditSMTP{std::nullopt});
}

} // namespace corvalind
