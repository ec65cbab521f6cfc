/*
 * Answers what kiosk visitors may see of a shop, by copying a fixed list of keys out of its store
 * document. Both view and isPublicLogo go through kioskStore, which finds a store only while its
 * external kiosk is on, so switching the kiosk off hides the view and the logo together. mayRead
 * is a separate check that neither of them makes, so the caller has to ask it first.
 */
#include "server/services/public_store.h"

namespace corvalind::server {

namespace {

// A list of what may leave, not of what must stay: a key added to the store document remains
// private until it is named here.
constexpr const char *kPublicKeys[] = {"$id",
                                       "$createdAt",
                                       "$updatedAt",
                                       "storeName",
                                       "street",
                                       "plz",
                                       "city",
                                       "telephoneNumber",
                                       "email",
                                       "url",
                                       "storeNumber",
                                       "appColor",
                                       "secondaryColor",
                                       "repeatColor",
                                       "logo",
                                       "enableExternalKiosk",
                                       "showPrices",
                                       "forcePin",
                                       "showIMEI",
                                       "reducedColor",
                                       "enableNoCode",
                                       "customNames",
                                       "storeNotices"};

} // namespace

bool PublicStore::mayRead(const Caller &caller)
{
    // Both conditions must hold: a signed-in caller with the scope is refused, as is a guest
    // without it.
    return caller.isGuest() && caller.hasScope(QStringLiteral("execution.write"));
}

std::optional<Json> PublicStore::kioskStore(const std::string &key, const QString &value) const
{
    const auto database = m_store.database(ProjectSchema::mainDatabaseId);
    if (!database)
        return std::nullopt;
    const Collection *stores = m_store.collection(*database, ProjectSchema::storesCollectionId);
    CompiledQuery query;
    // The kiosk flag is part of the query, compared as the integer 1, so a store with its kiosk
    // off looks the same as one that does not exist.
    query.condition = Condition::allOf({Condition::equal(storedColumn(*stores, key), value),
                                        Condition::equal(storedColumn(*stores, "enableExternalKiosk"), qint64(1))});
    // Sorting by seq makes the pick repeatable when several stores hold the same value, as can
    // happen with a logo.
    query.order = {{QStringLiteral("seq"), false}};
    query.limit = 1;
    DocumentPage page = m_store.list(*database, *stores, query);
    if (page.documents.empty())
        return std::nullopt;
    return std::move(page.documents.front());
}

std::optional<Json> PublicStore::view(const QString &storeId) const
{
    const auto store = kioskStore("$id", storeId);
    if (!store)
        return std::nullopt;
    Json view = Json::object();
    // A key the store lacks is still written, as null, so the view has the same set of keys for
    // each store.
    for (const char *key : kPublicKeys)
        view[key] = store->value(key, Json());
    view["teamID"] = "";
    view["storeSpecificDatabase"] = "";
    view["addCustomerPin"] = "";
    view["userProfilePics"] = Json::array();
    return view;
}

bool PublicStore::isPublicLogo(const QString &fileId, const QString &teamId) const
{
    // The team must match too; otherwise a store could make another team's file public by naming
    // its id as the logo.
    const auto store = kioskStore("logo", fileId);
    return store && jsonString(*store, "teamID") == teamId;
}

} // namespace corvalind::server
