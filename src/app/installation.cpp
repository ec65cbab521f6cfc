/*
 * Reads an installation's config folder and keeps what other code asks for later. The optional
 * settings file and the two password assets both go through readKeyValueFile, which throws
 * InitializationError when a file cannot be opened. The web addresses and the accounting client id
 * are held in one function-local object: useInstallationAddresses fills it, and the getters and
 * accountingPartner read it, so they see empty strings until that call. The passwords go to
 * setMailAccountPasswords instead, and the client settings and download address stay with whoever
 * called readInstallationSettings.
 */
#include "app/installation.h"

#include "core/utils/app_paths.h"

#include <QDir>
#include <QFile>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

// Built on first use, so it exists whenever a caller asks. webAppUrl and customerFrontendUrl
// return references into it, so a reference held across a later useInstallationAddresses reads the
// new text.
InstallationSettings &installation()
{
    static InstallationSettings instance;
    return instance;
}

QString withoutClosingSlash(QString address)
{
    // A loop, because several closing slashes may follow each other: "host//" becomes "host". A
    // lone "/" becomes empty and then counts as not set.
    while (address.endsWith(u'/'))
        address.chop(1);
    return address;
}

QString requireKey(const QHash<QString, QString> &values, const QString &key, const QString &path)
{
    const auto found = values.constFind(key);
    // Only an absent key throws; a line "KEY=" is stored with an empty value and is found here.
    if (found == values.constEnd())
        throw InitializationError(u"Der Schlüssel %1 fehlt in %2"_s.arg(key, QDir::toNativeSeparators(path)));
    return *found;
}

QString readAsset(const QString &configFolder, const QString &file, const QString &key)
{
    const QString path = QDir(configFolder).filePath(file);
    return requireKey(readKeyValueFile(path), key, path);
}

} // namespace

// toStdString writes UTF-8 and message() reads UTF-8 back, so the umlauts of the German texts
// survive the trip through what().
InitializationError::InitializationError(const QString &message)
    : std::runtime_error(message.toStdString())
{ }

QString InitializationError::message() const { return QString::fromStdString(what()); }

QString defaultConfigFolder() { return AppPaths::defaultConfigFolder(); }

QString configFolderFromArguments(const QStringList &arguments)
{
    // The two-word form is tried first and wins over "--config=" wherever that stands. With
    // "--config" as the last argument there is no folder after it, so the search goes on with the
    // loop and may end at the default.
    const qsizetype at = arguments.indexOf(u"--config"_s);
    if (at >= 0 && at + 1 < arguments.size())
        return arguments.at(at + 1);
    // The prefix "--config=" is nine characters long, hence mid(9): "--config=/srv/a" gives
    // "/srv/a". The first such argument wins.
    for (const QString &argument : arguments) {
        if (argument.startsWith(u"--config="_s))
            return argument.mid(9);
    }
    return defaultConfigFolder();
}

QHash<QString, QString> readKeyValueFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        throw InitializationError(u"Die Datei %1 konnte nicht gelesen werden"_s.arg(QDir::toNativeSeparators(path)));
    QHash<QString, QString> values;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        const qsizetype equals = line.indexOf(u'=');
        // Covers a line without "=" (-1) and one with nothing before it (0); both are skipped
        // without an error. Only the first "=" splits, so "A = b=c" gives the key "A" and the
        // value "b=c".
        if (equals <= 0)
            continue;
        // A later line with the same key wins, as when the file is read top to bottom.
        values.insert(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return values;
}

InstallationSettings readInstallationSettings(const QString &configFolder)
{
    InstallationSettings settings;
    const QString path = QDir(configFolder).filePath(installation_files::kSettings);
    // Only a file that does not exist means defaults. One that exists but cannot be opened throws
    // from readKeyValueFile.
    if (!QFile::exists(path))
        return settings;
    const QHash<QString, QString> values = readKeyValueFile(path);
    // The present default is passed as the fallback, so a key the file leaves out changes nothing.
    settings.client.endpoint = values.value(u"ENDPOINT"_s, settings.client.endpoint);
    settings.client.projectId = values.value(u"PROJECT_ID"_s, settings.client.projectId);
    settings.webAppUrl = withoutClosingSlash(values.value(installation_files::kWebAppKey));
    settings.customerFrontendUrl = values.value(installation_files::kCustomerFrontendKey);
    settings.accountingClientId = values.value(installation_files::kAccountingClientKey);
    settings.downloadUrl = values.value(u"DOWNLOAD_URL"_s);
    return settings;
}

void loadEnvironmentAssets(const QString &configFolder)
{
    // Each key is looked up right after its own file was read; nothing is kept when either fails.
    const QString update = readAsset(configFolder, installation_files::kUpdateAsset, installation_files::kUpdateKey);
    const QString error = readAsset(configFolder, installation_files::kErrorAsset, installation_files::kErrorKey);
    setMailAccountPasswords(update, error);
}

void useInstallationFolders(const QString &configFolder)
{
    // Has to come before applicationSupport() is asked, so that the answer belongs to this
    // installation.
    AppPaths::setConfigFolder(configFolder);
    const QString support = AppPaths::applicationSupport();
    // A folder that is already there keeps the permissions it has; the owner-only restriction
    // below is applied just once, on creation.
    if (QDir(support).exists())
        return;
    QDir().mkpath(support);
    // The session credential lives here: an installation of its own keeps it from other users from the start.
    if (support == AppPaths::dataFolderOf(configFolder))
        QFile::setPermissions(support, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void useInstallationAddresses(const InstallationSettings &settings)
{
    installation().webAppUrl = settings.webAppUrl;
    installation().customerFrontendUrl = settings.customerFrontendUrl;
    installation().accountingClientId = settings.accountingClientId;
}

const QString &webAppUrl() { return installation().webAppUrl; }
// The stored address has no closing slash, so exactly one is added: "host" becomes "host/". An
// unset address stays empty instead of turning into "/", which would look like a usable base.
QString webAppPagesBase() { return webAppUrl().isEmpty() ? QString() : webAppUrl() + u'/'; }
const QString &customerFrontendUrl() { return installation().customerFrontendUrl; }

QString missingSettingText(const QString &key, const QString &consequence)
{
    return u"In %1 fehlt die Einstellung %2: %3."_s.arg(installation_files::kSettings, key, consequence);
}

PartnerConfiguration accountingPartner()
{
    PartnerConfiguration configuration = PartnerConfiguration::lexoffice();
    configuration.clientId = installation().accountingClientId;
    configuration.appWebAddress = installation().webAppUrl;
    const QString consequence = u"Die Anmeldung bei %1 kann nicht starten"_s.arg(configuration.name);
    // When both settings are missing, only the client id is named. With both present,
    // signInBlocked stays as lexoffice() delivered it.
    if (configuration.clientId.isEmpty())
        configuration.signInBlocked = missingSettingText(installation_files::kAccountingClientKey, consequence);
    else if (configuration.appWebAddress.isEmpty())
        configuration.signInBlocked = missingSettingText(installation_files::kWebAppKey, consequence);
    return configuration;
}

} // namespace corvalind
