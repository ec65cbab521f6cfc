/*
 * Builds the records a shop needs, and later lists shops, adds staff and resets passwords.
 * createShop checks its input, seeds the shared databases, then in one transaction makes the user,
 * team, store database, store document and statuses, where later steps use ids the earlier ones
 * returned. createStaff and resetPassword go through the account service after the same password
 * check. Collections of the main and template databases come from the bundled schema, while a
 * shop's status collection is looked up in the document storage, which needs that shop's database
 * registered first.
 */
#include "server/services/provisioning.h"

#include "core/utils/starting_statuses.h"
#include "corvalind/version.h"
#include "server/http/api_error.h"
#include "server/storage/document_store.h"

namespace corvalind::server {

namespace {

// Fixed, because seedInstallation looks the document up by this id; with another id, an
// installation already seeded would get a second version document.
constexpr const char *kPublishedVersionDocumentId = "65592ea56acbac9dfe19";

// The lookup result is dereferenced unchecked, so both ids must be ones the bundled schema holds;
// the callers here pass ProjectSchema constants.
const Collection &collectionOf(const char *databaseId, const char *collectionId)
{
    return *ProjectSchema::bundled().collection(databaseId, collectionId);
}

// The id doubles as the schema id, and the team stays empty because the main database is shared by
// the shops; a shop's database names its team instead.
DatabaseInfo mainDatabase() { return {ProjectSchema::mainDatabaseId, ProjectSchema::mainDatabaseId, {}}; }

} // namespace

// For the team id "abc" the result is read("team:abc"), update("team:abc") and delete("team:abc"),
// as three strings in one array.
Json teamPermissions(const QString &teamId)
{
    Json permissions = Json::array();
    for (const char *action : {"read", "update", "delete"})
        permissions.push_back(QStringLiteral("%1(\"team:%2\")").arg(QLatin1String(action), teamId).toStdString());
    return permissions;
}

Provisioning::Provisioning(AccountService &accounts, DocumentStorage &documents)
    : m_accounts(accounts)
    , m_documents(documents)
{ }

void Provisioning::checkPassword(const QString &password)
{
    // Both bounds are allowed: 8 and 256 pass, 7 and 257 throw. QString counts UTF-16 units, so a
    // character outside the basic plane, such as an emoji, counts as two.
    if (password.size() < 8 || password.size() > 256)
        throw ApiError::argumentInvalid(
            QStringLiteral("Invalid `password` param: Password must be between 8 and 256 characters long."));
}

void Provisioning::seedInstallation()
{
    m_documents.transaction([&] {
        m_documents.registerDatabase(mainDatabase());
        const DatabaseInfo templateDatabase{ProjectSchema::templateDatabaseId, ProjectSchema::templateDatabaseId, {}};
        m_documents.registerDatabase(templateDatabase);
        const Collection &published = collectionOf(ProjectSchema::templateDatabaseId,
                                                   ProjectSchema::publishedVersionCollectionId);
        const QString id = QLatin1String(kPublishedVersionDocumentId);
        // Created only when absent, which makes repeated runs harmless. A document already there
        // keeps its stored version, even if kVersion has changed since.
        if (!m_documents.get(templateDatabase, published, id)) {
            const Json data{{"version", kVersion}, {"mac", true}, {"windows", true}, {"ios", true}, {"android", true}};
            m_documents.create(templateDatabase, published, id, data, Json::array({"read(\"users\")"}));
        }
    });
}

Json Provisioning::storeDocument(const QString &storeName, const QString &ownerEmail, const QString &teamId,
                                 const QString &databaseId, qint64 storeNumber) const
{
    return Json{{"storeName", storeName.toStdString()},
                {"street", ""},
                {"plz", ""},
                {"city", ""},
                {"telephoneNumber", ""},
                {"email", ownerEmail.toStdString()},
                {"appColor", "Color.fromARGB(255, 33, 150, 243)"},
                {"secondaryColor", "Color.fromARGB(255, 255, 193, 7)"},
                {"repeatColor", "Color.fromARGB(255, 33, 150, 243)"},
                {"teamID", teamId.toStdString()},
                {"storeSpecificDatabase", databaseId.toStdString()},
                {"storeNumber", storeNumber},
                // The shop sets its kiosk exit PIN itself, asked when it first opens a customer mode: a PIN made
                // here would lock the counter in a mode nobody knows the way out of.
                {"addCustomerPin", ""},
                {"userProfilePics", Json::array()},
                {"FirstTime", true},
                // Made in the present layout: there is nothing to migrate.
                {"2Ready", true},
                // The counters hold the last number used; a new shop starts where the number page's defaults begin.
                {"jobNumber", 120000},
                {"customerNumber", 23000},
                {"deliveryNumber", 69999},
                {"invoiceNumber", 1200000}};
}

void Provisioning::seedStatuses(const DatabaseInfo &database, const QString &storeId)
{
    // Asks the storage and not the bundled schema, so the database must have been registered
    // before this runs.
    const Collection &statuses = *m_documents.collection(database, ProjectSchema::statusesCollectionId);
    int index = 0;
    for (const StartingStatus &status : startingStatuses()) {
        // The index follows the order of startingStatuses(), from 0. The colour becomes bare
        // hexadecimal text without prefix or padding: 255 is stored as "ff".
        const Json data{{"name", QString::fromUtf16(status.name).toStdString()},
                        {"index", index++},
                        {"type", status.type},
                        {"color", QString::number(status.color, 16).toStdString()},
                        {"clear_storage", status.clearStorage},
                        {"storeID", storeId.toStdString()}};
        m_documents.create(database, statuses, DocumentStore::uniqueId(), data, teamPermissions(database.teamId));
    }
}

ShopInfo Provisioning::createShop(const QString &storeName, const QString &ownerEmail, const QString &ownerPassword,
                                  const QString &ownerName)
{
    // Password and shop name are checked before the first write, so refused input leaves nothing
    // behind, not even the seeded databases.
    checkPassword(ownerPassword);
    if (storeName.trimmed().isEmpty())
        throw ApiError::argumentInvalid(QStringLiteral("The shop needs a name."));
    // Runs in a transaction of its own, so the main database is registered before the shop is
    // written. Should the shop then fail, the seeding stays, which does no harm as it can be
    // repeated.
    seedInstallation();
    return m_documents.transaction([&] {
        ShopInfo shop;
        shop.storeName = storeName.trimmed();
        shop.ownerEmail = ownerEmail.trimmed().toLower();
        const QString name = ownerName.isEmpty() ? shop.ownerEmail.section(u'@', 0, 0) : ownerName;
        shop.ownerUserId = m_accounts.createUser(shop.ownerEmail, ownerPassword, name);
        shop.teamId = m_accounts.createTeam(shop.storeName);
        m_accounts.addMembership(shop.teamId, shop.ownerUserId, {QStringLiteral("admin")});
        shop.databaseId = DocumentStore::uniqueId();
        // The new id names the database, while its collections follow the store template; the team
        // id is carried along because seedStatuses takes the permissions from it.
        const DatabaseInfo database{shop.databaseId.toStdString(), ProjectSchema::storeTemplateId, shop.teamId};
        m_documents.registerDatabase(database);

        const Collection &stores = collectionOf(ProjectSchema::mainDatabaseId, ProjectSchema::storesCollectionId);
        // Sorted downwards and cut to one document, so the query yields the store with the highest
        // number, or nothing in a new installation.
        CompiledQuery highest = compileQueries(stores,
                                               {QStringLiteral(R"({"method":"orderDesc","attribute":"storeNumber"})"),
                                                QStringLiteral(R"({"method":"limit","values":[1]})")});
        const DocumentPage page = m_documents.list(mainDatabase(), stores, highest);
        // The first shop gets 1; with a highest number of 41 the next gets 42. Gaps below the
        // highest are not filled. The read shares the transaction with the insert that uses the
        // number.
        shop.storeNumber = page.documents.empty() ? 1 : jsonInt(page.documents.front(), "storeNumber") + 1;
        shop.storeId = DocumentStore::uniqueId();
        m_documents.create(
            mainDatabase(), stores, shop.storeId,
            storeDocument(shop.storeName, shop.ownerEmail, shop.teamId, shop.databaseId, shop.storeNumber),
            teamPermissions(shop.teamId));
        // Comes last because the statuses need the registered database and carry the store's id.
        seedStatuses(database, shop.storeId);
        return shop;
    });
}

QString Provisioning::createStaff(const QString &teamId, const QString &email, const QString &password,
                                  const QString &name, bool admin)
{
    checkPassword(password);
    // One transaction for both steps, so a membership that fails does not leave a user without a
    // team. Staff who are not administrators join with an empty role list.
    return m_documents.transaction([&] {
        const QString userId = m_accounts.createUser(email, password, name);
        m_accounts.addMembership(teamId, userId, admin ? QStringList{QStringLiteral("admin")} : QStringList{});
        return userId;
    });
}

bool Provisioning::resetPassword(const QString &email, const QString &password)
{
    // A password of the wrong length throws; the returned bool is the account service's own
    // answer.
    checkPassword(password);
    return m_accounts.setPassword(email, password);
}

std::vector<ShopInfo> Provisioning::listShops() const
{
    // ownerUserId stays empty in these entries, since the store document does not hold it;
    // createShop is where it gets filled.
    std::vector<ShopInfo> shops;
    const Collection &stores = collectionOf(ProjectSchema::mainDatabaseId, ProjectSchema::storesCollectionId);
    CompiledQuery query = compileQueries(stores,
                                         {QStringLiteral(R"({"method":"orderAsc","attribute":"storeNumber"})")});
    query.limit = 1000;
    m_documents.forEach(mainDatabase(), stores, std::move(query), [&shops](const Json &document) {
        ShopInfo shop;
        shop.storeId = jsonString(document, "$id");
        shop.storeName = jsonString(document, "storeName");
        shop.databaseId = jsonString(document, "storeSpecificDatabase");
        shop.teamId = jsonString(document, "teamID");
        shop.storeNumber = jsonInt(document, "storeNumber");
        // Read from the store document's e-mail field, which createShop fills with the owner's
        // address; it is not looked up in the accounts.
        shop.ownerEmail = jsonString(document, "email");
        shops.push_back(std::move(shop));
        return true;
    });
    return shops;
}

} // namespace corvalind::server
