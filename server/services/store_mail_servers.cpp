/*
 * Keeps mail server passwords out of the store documents, in a side table with one row per store.
 * On writing, seal moves the password into the table and leaves the other settings in the document
 * as JSON text with a passwordSet flag. On reading, accountOf joins the two again. prepare has to
 * run first, as it creates the table and then seals documents that still hold a password.
 */
#include "server/services/store_mail_servers.h"

#include "server/http/api_error.h"
#include "server/http/json_input.h"
#include "server/query/query_compiler.h"
#include "server/schema/project_schema.h"
#include "server/storage/document_storage.h"
#include "server/storage/side_table.h"
#include "server/storage/sqlite.h"

#include <vector>

namespace corvalind::server {

namespace {

constexpr const char *kMailServerKey = "customSMTP";

// Three forms mean no server: JSON null, the empty string and the four letters "null".
bool removesMailServer(const Json &value)
{
    // The application reads the text "null" as no server too.
    return value.is_null() ||
        (value.is_string() && (value.get_ref<const std::string &>().empty() || value.get<std::string>() == "null"));
}

ApiError invalidMailServer()
{
    return ApiError::invalidStructure(
        QStringLiteral("Attribute \"customSMTP\" has invalid format. Value must be a valid server."));
}

} // namespace

StoreMailServers::Account mailAccountFrom(const Json &settings)
{
    // Takes the type test as a member pointer, so a missing field and one of the wrong kind fail
    // alike: a port given as the string "587" is refused, the number 587 passes. ssl and password
    // are read outside it and may be absent.
    const auto field = [&settings](const char *key, bool (Json::*isKind)() const noexcept) {
        const auto found = settings.find(key);
        if (found == settings.end() || !((*found).*isKind)())
            throw invalidMailServer();
        return *found;
    };
    StoreMailServers::Account account;
    account.userName = toQString(field("userName", &Json::is_string).get<std::string>());
    account.host = toQString(field("host", &Json::is_string).get<std::string>());
    account.port = field("port", &Json::is_number_integer).get<qint64>();
    account.ssl = jsonBool(settings, "ssl", false);
    account.password = jsonString(settings, "password");
    return account;
}

namespace {

// What the store document keeps of a server: everything but its password.
Json publicMailServerText(const StoreMailServers::Account &account)
{
    const Json settings{{"userName", account.userName.toStdString()},
                        {"host", account.host.toStdString()},
                        {"port", account.port},
                        {"ssl", account.ssl},
                        {"passwordSet", !account.password.isEmpty()}};
    // Wrapped as a JSON string, not an object: the document holds the settings as serialised text,
    // which mailServerSettings parses again.
    return Json(dumpJsonString(settings).toStdString());
}

} // namespace

// Accepts the settings as an object or as text holding one. Text such as "[1]" parses but is no
// object, so it gives no value, like broken JSON does; an escaped NUL throws instead.
std::optional<Json> mailServerSettings(const Json &value)
{
    if (value.is_object())
        return value;
    if (!value.is_string())
        return std::nullopt;
    const QByteArray text = QByteArray::fromStdString(value.get<std::string>());
    // Read as JSON: a NUL in it is one in the request's own text.
    if (holdsNulEscape(text))
        throw ApiError::nulCharacter();
    std::optional<Json> parsed = tryParseJson(text);
    if (parsed && parsed->is_object())
        return parsed;
    return std::nullopt;
}

StoreMailServers::StoreMailServers(DocumentStorage &store)
    : m_store(store)
{ }

void StoreMailServers::prepare()
{
    side_table::create(m_store,
                       "CREATE TABLE IF NOT EXISTS store_mail_passwords (store_id TEXT PRIMARY KEY, host "
                       "TEXT NOT NULL, user_name TEXT NOT NULL, password TEXT NOT NULL)");
    // Needs the table from the step above, since sealing writes the passwords into it.
    sealStored();
}

// Rewrites data in place before the caller stores it. Without the customSMTP key nothing changes,
// so an update of other fields leaves the kept password alone.
void StoreMailServers::seal(const QString &storeId, Json &data)
{
    const auto value = data.find(kMailServerKey);
    if (value == data.end())
        return;
    if (removesMailServer(*value)) {
        // An account with no password makes keep delete the store's row.
        keep(storeId, Account{});
        return;
    }
    const std::optional<Json> settings = mailServerSettings(*value);
    if (!settings)
        throw invalidMailServer();
    Account account = mailAccountFrom(*settings);
    // An empty password means "unchanged", but only for the same host and user name. If either
    // differs nothing is found, keep deletes the old row and passwordSet becomes false, so a
    // password is not carried over to another server.
    if (account.password.isEmpty())
        account.password = keptPassword(storeId, account.host, account.userName);
    keep(storeId, account);
    *value = publicMailServerText(account);
}

std::optional<StoreMailServers::Account> StoreMailServers::accountOf(const Json &store) const
{
    const auto value = store.find(kMailServerKey);
    if (value == store.end() || removesMailServer(*value))
        return std::nullopt;
    const std::optional<Json> settings = mailServerSettings(*value);
    if (!settings)
        return std::nullopt;
    // Throws when userName, host or port is missing or of the wrong kind, whereas a value that is
    // no settings object at all gives no account.
    Account account = mailAccountFrom(*settings);
    // The table's password replaces whatever the document text held, and is empty when no row
    // matches.
    account.password = keptPassword(jsonString(store, "$id"), account.host, account.userName);
    return account;
}

StoreMailServers::Account StoreMailServers::typedAccount(const Json &store, Account typed) const
{
    // A password typed in wins; an empty one is filled from the table under the same host and user
    // rule as in seal.
    if (typed.password.isEmpty())
        typed.password = keptPassword(jsonString(store, "$id"), typed.host, typed.userName);
    return typed;
}

QString StoreMailServers::keptPassword(const QString &storeId, const QString &host, const QString &userName) const
{
    return side_table::firstText(m_store,
                                 "SELECT password FROM store_mail_passwords WHERE store_id = ? AND host = ? AND "
                                 "user_name = ?",
                                 {storeId, host, userName})
        .value_or(QString());
}

void StoreMailServers::keep(const QString &storeId, const Account &account)
{
    if (account.password.isEmpty()) {
        side_table::run(m_store, "DELETE FROM store_mail_passwords WHERE store_id = ?", {storeId});
        return;
    }
    // store_id is the primary key, so a second server for the same store overwrites the first
    // one's row and its password.
    side_table::run(m_store,
                    "INSERT INTO store_mail_passwords (store_id, host, user_name, password) VALUES (?, ?, ?, ?) ON "
                    "CONFLICT (store_id) DO UPDATE SET host = excluded.host, user_name = excluded.user_name, password "
                    "= excluded.password",
                    {storeId, account.host, account.userName, account.password});
}

// Store documents written before the passwords moved out still hold theirs: moved once, at the start.
void StoreMailServers::sealStored()
{
    const std::optional<DatabaseInfo> main = m_store.database(ProjectSchema::mainDatabaseId);
    const Collection *stores = main ? m_store.collection(*main, ProjectSchema::storesCollectionId) : nullptr;
    if (!stores)
        return;
    // Collected first and rewritten after the walk, so documents are not changed while forEach is
    // still reading them.
    std::vector<std::pair<QString, Json>> unsealed;
    CompiledQuery query = compileQueries(*stores, {});
    query.limit = 200;
    // Found as a `contains` query finds text: in the key's folded copy, whatever the case of the stored key.
    const RowFilter withPassword{Condition::containsText(resolveColumn(*stores, kMailServerKey).value().compareColumn,
                                                         foldCase(QStringLiteral("\"password\"")))};
    // The filter's search text includes both quotes, so a sealed document with "passwordSet" does
    // not match and later starts pass over it.
    m_store.forEach(
        *main, *stores, query,
        [&unsealed](Json &store) {
            // Carries customSMTP alone, so the update below does not write back old copies of
            // other fields.
            unsealed.emplace_back(jsonString(store, "$id"),
                                  Json{{kMailServerKey, store.value(kMailServerKey, Json())}});
            return true;
        },
        withPassword);
    for (auto &[id, data] : unsealed) {
        try {
            seal(id, data);
        } catch (const ApiError &) {
            // Unreadable settings never sent a mail, and their text may still hold a password.
            data[kMailServerKey] = nullptr;
        }
        // Runs after seal has put the password in the table; the other way round, a failure in
        // between would lose it.
        m_store.update(*main, *stores, id, data, std::nullopt);
    }
}

} // namespace corvalind::server
