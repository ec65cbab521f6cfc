#pragma once

#include "appwrite/settings.h"
#include "core/mail_passwords.h"
#include "repositories/partner_repository/models/partner_configuration.h"

#include <QHash>
#include <QString>

#include <stdexcept>

namespace corvalind {

// Start-up cannot go on: a file of the installation's config folder or a key in it is missing.
// The text names the file and key, never a value.
class InitializationError : public std::runtime_error
{
public:
    explicit InitializationError(const QString &message);
    QString message() const;
};

// Where one installation keeps its settings: the backend it talks to and the passwords of the built-in
// mail accounts. Nothing of this is compiled in; an installation provides it in its config folder:
//
//   <config>/installation.conf                 ENDPOINT, PROJECT_ID, WEB_APP_URL, CUSTOMER_FRONTEND_URL,
//                                              ACCOUNTING_CLIENT_ID, DOWNLOAD_URL (each optional)
//   <config>/environment/update_corvalind.env  UPDATE_CORVALIND_PASSWORD
//   <config>/environment/error_corvalind.env   ERROR_CORVALIND_PASSWORD
//
// Every file holds one "KEY=value" a line; blank lines and lines starting with '#' are skipped.
struct InstallationSettings
{
    appwrite::ClientSettings client;
    // Public address of the web program (outside repairers' pages, web kiosk, the accounting sign-in's return),
    // scheme and host without a closing "/"; empty when not set.
    QString webAppUrl;
    // Base address of the customer front-end, ending in "/" (the tracking links); empty when not set.
    QString customerFrontendUrl;
    // The client id this installation is registered with at the accounting service; empty when not set.
    QString accountingClientId;
    // Where a newer version of the application is offered; empty: the announcement opens nothing.
    QString downloadUrl;
};

namespace installation_files {
inline const QString kSettings = QStringLiteral("installation.conf");
inline const QString kWebAppKey = QStringLiteral("WEB_APP_URL");
inline const QString kCustomerFrontendKey = QStringLiteral("CUSTOMER_FRONTEND_URL");
inline const QString kAccountingClientKey = QStringLiteral("ACCOUNTING_CLIENT_ID");
inline const QString kUpdateAsset = QStringLiteral("environment/update_corvalind.env");
inline const QString kErrorAsset = QStringLiteral("environment/error_corvalind.env");
inline const QString kUpdateKey = QStringLiteral("UPDATE_CORVALIND_PASSWORD");
inline const QString kErrorKey = QStringLiteral("ERROR_CORVALIND_PASSWORD");
} // namespace installation_files

// The platform's config folder of the application (~/.config/corvalind on Linux).
QString defaultConfigFolder();

// The config folder named by "--config <folder>" among the arguments, else the default one.
QString configFolderFromArguments(const QStringList &arguments);

// Reads "KEY=value" lines; throws InitializationError when the file cannot be read.
QHash<QString, QString> readKeyValueFile(const QString &path);

// The settings file is optional: what it leaves out keeps the defaults of the local server.
InstallationSettings readInstallationSettings(const QString &configFolder);

// Reads both environment assets, one after the other, into the process-wide passwords of the built-in
// mail accounts (core/mail_passwords.h). A missing or unreadable file, or a missing key, throws
// InitializationError before anything is set.
void loadEnvironmentAssets(const QString &configFolder);

// Points preferences, session, log and cached files at the folders of the installation in `configFolder`
// (see AppPaths::setConfigFolder) and creates its application-support folder; a folder of its own under
// the config folder is created readable by its owner only.
void useInstallationFolders(const QString &configFolder);

// The addresses and the accounting client id of this installation (see InstallationSettings), kept for the
// pages that print or open them.
void useInstallationAddresses(const InstallationSettings &settings);
const QString &webAppUrl();
// The web program's address ending in "/", the base of the links to its pages; empty when it is not set.
QString webAppPagesBase();
const QString &customerFrontendUrl();

// The text for the log and the user that `key` of installation.conf is not set, and what goes without it.
QString missingSettingText(const QString &key, const QString &consequence);

// The accounting service as this installation reaches it: its client id, and our web program's address for the
// sign-in's return. What is missing is named in missingSetting, and no sign-in starts.
PartnerConfiguration accountingPartner();

} // namespace corvalind
