/*
 * Answers the list, create, edit and delete requests for a shop's staff. Each action runs the same
 * course: read ids from the body, check the caller's standing in the team, find the shop's store
 * document, then read or write accounts and memberships. The three writing actions finish by
 * bringing the connectedWorkers lists of the shop's branches into line. A failed check throws a
 * Refusal, which the wrapper around each action turns into an ordinary answer with an "error"
 * text, while other exceptions pass through to the code that called the handler. The handlers
 * share one object, which holds only references to the services and keeps nothing between
 * requests.
 */
#include "server/functions/user_management/user_management.h"

#include "corvalind/backend_ids.h"
#include "server/functions/function_input.h"
#include "server/functions/project_functions.h"
#include "server/http/api_error.h"
#include "server/schema/project_schema.h"
#include "server/services/accounts.h"
#include "server/services/documents_service.h"
#include "server/services/provisioning.h"
#include "server/storage/sqlite.h"

#include <functional>
#include <stdexcept>

namespace corvalind::server {

namespace {

using function_input::id;

constexpr const char *kBranchesCollection = backend_ids::collection::kBranches;
// The one role this code gives out: an administrator's membership gets exactly this role, an
// ordinary member's an empty list.
const QString kAdminRole = QStringLiteral("admin");

// A refusal the caller sees as the answer's "error" text.
struct Refusal : std::runtime_error
{
    // The text is taken as UTF-8, since answering() decodes what() that way; this keeps the
    // umlauts of the messages intact.
    explicit Refusal(const char *text)
        : std::runtime_error(text)
    { }
};

Json errorAnswer(const QString &text)
{
    Json answer = Json::object();
    answer["error"] = text.toStdString();
    return answer;
}

// Builds one query as JSON text for the document list. The values must already be a JSON array,
// and the attribute key is left out when none is given. For example, query("equal", ["t1"],
// "teamID") yields an object with method "equal", attribute "teamID" and values ["t1"].
QString query(const char *method, const Json &values, const char *attribute = nullptr)
{
    Json object = Json::object();
    object["method"] = method;
    if (attribute)
        object["attribute"] = attribute;
    object["values"] = values;
    return dumpJsonString(object);
}

bool isAdmin(const Membership &membership) { return membership.roles.contains(kAdminRole); }

// Scans the team's memberships on each call, so the answer reflects the roles as stored now and
// not those the caller signed in with. An empty result means the user is not in this team, though
// an account may still exist.
std::optional<Membership> memberOf(const AccountService &accounts, const QString &teamId, const QString &userId)
{
    for (const Membership &candidate : accounts.membershipsOfTeam(teamId)) {
        if (candidate.userId == userId)
            return candidate;
    }
    return std::nullopt;
}

// Edit and remove ask this before they write: a count of 1 while the target is an administrator
// means the target is the last one.
int adminCount(const AccountService &accounts, const QString &teamId)
{
    int count = 0;
    for (const Membership &candidate : accounts.membershipsOfTeam(teamId))
        count += isAdmin(candidate) ? 1 : 0;
    return count;
}

class UserManagement
{
public:
    UserManagement(DocumentStorage &store, AccountService &accounts, DocumentsService &documents)
        : m_store(store)
        , m_accounts(accounts)
        , m_documents(documents)
    { }

    // Open to ordinary members too, so it checks membership only. The shop's id goes into each
    // worker's storeID.
    Json list(const FunctionRequest &request, const Json &body)
    {
        const QString teamId = id(body, "teamID");
        requireMember(request.caller, teamId);
        const Json store = storeOfTeam(request.caller, teamId);
        Json workers = Json::array();
        for (const Membership &member : m_accounts.membershipsOfTeam(teamId)) {
            const std::optional<User> user = m_accounts.userById(member.userId);
            // Each worker is added as a string of JSON text, not as a nested object, so a client
            // has to parse every entry of "workers" once more. Memberships whose user can't be
            // found are left out.
            if (user)
                workers.push_back(dumpJson(workerJson(*user, jsonString(store, "$id"), isAdmin(member))).toStdString());
        }
        Json answer = Json::object();
        answer["workers"] = workers;
        return answer;
    }

    Json create(const FunctionRequest &request, const Json &body)
    {
        const QString teamId = id(body, "teamID");
        const Json store = adminsStore(request.caller, teamId, id(body, "storeSpecificDatabase"));
        const Account account = accountOf(body, true);
        QString userId;
        // The lambda fills userId by reference. If a write fails, writeAccount throws and the
        // steps below, which need that id, are not reached.
        writeAccount(teamId, account.email, "Der Benutzer konnte nicht angelegt werden.", [&] {
            userId = m_accounts.createUser(account.email, account.password, account.name);
            m_accounts.addMembership(teamId, userId, account.admin ? QStringList{kAdminRole} : QStringList{});
        });
        // An id that matches no branch is no error: the new user is then simply in none.
        assignBranch(request.caller, store, userId, id(body, "branchID"));
        return idAnswer(userId);
    }

    Json edit(const FunctionRequest &request, const Json &body)
    {
        const QString teamId = id(body, "teamID");
        const Json store = adminsStore(request.caller, teamId, id(body, "storeSpecificDatabase"));
        const QString userId = id(body, "workerID");
        const std::optional<Membership> member = memberOf(m_accounts, teamId, userId);
        if (!member)
            throw Refusal("Dieser Mitarbeiter gehört nicht zu Ihrem Laden.");
        const Account account = accountOf(body, false);
        // Only taking the role from an administrator is limited. With one administrator,
        // admin=false is refused because the count is 1; with two, the count is 2 and the change
        // goes through. The check must come before the write, which would already lower the count.
        if (isAdmin(*member) && !account.admin && adminCount(m_accounts, teamId) <= 1)
            throw Refusal("Der letzte Administrator kann seine Rechte nicht abgeben.");
        writeAccount(teamId, account.email, "Der Benutzer konnte nicht gespeichert werden.", [&] {
            m_accounts.updateAccount(userId, account.email, account.name, account.password);
            m_accounts.setMembershipRoles(teamId, userId, account.admin ? QStringList{kAdminRole} : QStringList{});
        });
        assignBranch(request.caller, store, userId, id(body, "branchID"));
        return idAnswer(userId);
    }

    // The body names the database here, not the team. The team comes from the store document found
    // by that database, so the administrator check applies to the team that owns the shop.
    Json remove(const FunctionRequest &request, const Json &body)
    {
        const QString database = id(body, "storeSpecificDatabase");
        const Json store = storeOfDatabase(request.caller, database);
        const QString teamId = jsonString(store, "teamID");
        requireAdmin(request.caller, teamId);
        const QString userId = id(body, "userID");
        const std::optional<Membership> member = memberOf(m_accounts, teamId, userId);
        if (!member)
            throw Refusal("Dieser Mitarbeiter gehört nicht zu Ihrem Laden.");
        // The caller's user is tested before its id is read.
        if (request.caller.user && request.caller.user->id == userId)
            throw Refusal("Sie können sich nicht selbst löschen.");
        if (isAdmin(*member) && adminCount(m_accounts, teamId) <= 1)
            throw Refusal("Der letzte Administrator kann nicht gelöscht werden.");
        // Ends the membership in this team; no call here deletes the account itself. The empty
        // branch id below then takes the user out of the branches.
        m_accounts.removeMembership(teamId, userId);
        assignBranch(request.caller, store, userId, QString());
        return Json::object();
    }

private:
    struct Account
    {
        QString email;
        QString password;
        QString name;
        bool admin = false;
    };

    // Reads and checks the fields that create and edit share, before anything is written. The
    // address is trimmed and put in lower case, while the password is kept as typed, blanks
    // included.
    static Account accountOf(const Json &body, bool passwordRequired)
    {
        using function_input::text;
        Account account;
        account.email = text(body, "email").trimmed().toLower();
        account.password = text(body, "password");
        // The outer trim removes the joining blank when one part is missing: "Anna" and "" give
        // "Anna", and two empty parts give an empty name, which is refused below. The length limit
        // counts the joining blank.
        account.name = (text(body, "firstName").trimmed() + u' ' + text(body, "lastName").trimmed()).trimmed();
        account.admin = jsonBool(body, "admin", false);
        if (!account.email.contains(u'@') || account.email.contains(u' ') ||
            account.email.size() > function_input::kMaxEmailLength)
            throw Refusal("Bitte geben Sie eine gültige E-Mail-Adresse ein.");
        if (account.name.isEmpty())
            throw Refusal("Bitte geben Sie einen Namen ein.");
        if (account.name.size() > function_input::kMaxNameLength)
            throw Refusal("Vor- und Nachname dürfen zusammen höchstens 128 Zeichen lang sein.");
        // Edit may leave the password empty; it then goes unchecked and reaches updateAccount as
        // an empty text. One that is given must meet the same rule as on creation.
        if (passwordRequired || !account.password.isEmpty()) {
            try {
                Provisioning::checkPassword(account.password);
            } catch (const ApiError &) {
                // Translated because answering() catches Refusal only; an ApiError would leave the
                // handler as an exception.
                throw Refusal("Das Passwort muss zwischen 8 und 256 Zeichen lang sein.");
            }
        }
        return account;
    }

    // Runs an account's writes in one transaction. Addresses are unique across all shops, but which ones other
    // shops use is none of this shop's business: an address taken there gets the neutral refusal, one of the own
    // shop's staff the reason.
    void writeAccount(const QString &teamId, const QString &email, const char *neutralRefusal,
                      const std::function<void()> &writes)
    {
        try {
            m_store.transaction(writes);
        } catch (const ApiError &error) {
            // Only a conflict is explained to the caller; every other ApiError goes on unchanged.
            if (error.code() != 409)
                throw;
            const std::optional<User> holder = m_accounts.userByEmail(email);
            if (holder && memberOf(m_accounts, teamId, holder->id))
                throw Refusal("Ein Benutzer mit dieser E-Mail-Adresse existiert bereits.");
            throw Refusal(neutralRefusal);
        }
    }

    static Json workerJson(const User &user, const QString &storeId, bool admin)
    {
        // The name is stored as "<first name> <last name>"; the first word is the first name.
        const qsizetype blank = user.name.indexOf(u' ');
        Json worker = Json::object();
        // Splits at the first blank only: "Anna Maria Schmidt" becomes "Anna" and "Maria Schmidt",
        // which accountOf joins to the same full name when the worker is saved again.
        worker["firstName"] = (blank < 0 ? user.name : user.name.left(blank)).toStdString();
        worker["lastName"] = (blank < 0 ? user.name : user.name.mid(blank + 1)).toStdString();
        worker["email"] = user.email.toStdString();
        worker["storeID"] = storeId.toStdString();
        worker["admin"] = admin;
        // The user's id, the value that edit expects as workerID and remove as userID.
        worker["$id"] = user.id.toStdString();
        worker["$updatedAt"] = user.updatedAt.toStdString();
        return worker;
    }

    static Json idAnswer(const QString &userId)
    {
        Json answer = Json::object();
        answer["$id"] = userId.toStdString();
        return answer;
    }

    // Guests are told to sign in first; an empty team id is refused like a foreign one.
    static void requireMember(const Caller &caller, const QString &teamId)
    {
        if (caller.isGuest())
            throw Refusal("Bitte melden Sie sich an.");
        if (teamId.isEmpty() || !caller.isMemberOf(teamId))
            throw Refusal("Kein Zugriff auf diesen Laden.");
    }

    static void requireAdmin(const Caller &caller, const QString &teamId)
    {
        requireMember(caller, teamId);
        if (!caller.hasRole(teamId, kAdminRole))
            throw Refusal("Nur Administratoren können Mitarbeiter verwalten.");
    }

    // Looks the store up with the caller's own rights and takes the first match. No match gets the
    // same refusal as a shop the caller has no access to, so the answer doesn't tell whether the
    // shop exists.
    Json storeWhere(const Caller &caller, const char *key, const QString &value) const
    {
        const Json page = m_documents.list(caller, ProjectSchema::mainDatabaseId, ProjectSchema::storesCollectionId,
                                           {query("equal", Json::array({value.toStdString()}), key)});
        const Json &documents = page.at("documents");
        // An empty value is refused even if a document matches it; otherwise a store whose field
        // is empty could be picked.
        if (value.isEmpty() || documents.empty())
            throw Refusal("Kein Zugriff auf diesen Laden.");
        return documents.front();
    }

    Json storeOfTeam(const Caller &caller, const QString &teamId) const { return storeWhere(caller, "teamID", teamId); }

    Json storeOfDatabase(const Caller &caller, const QString &database) const
    {
        // The lookup by team follows requireMember, which turns guests away; this one comes before
        // any such check and does it itself.
        if (caller.isGuest())
            throw Refusal("Bitte melden Sie sich an.");
        return storeWhere(caller, "storeSpecificDatabase", database);
    }

    // The store of the team, which the caller administers and whose database the body names.
    Json adminsStore(const Caller &caller, const QString &teamId, const QString &database) const
    {
        requireAdmin(caller, teamId);
        Json store = storeOfTeam(caller, teamId);
        // Team and database both come from the body, so they must belong to the same store. Being
        // administrator of one shop gives no way into another's database.
        if (jsonString(store, "storeSpecificDatabase") != database)
            throw Refusal("Kein Zugriff auf diesen Laden.");
        return store;
    }

    // The user works in the named branch only; an empty id takes the user out of every branch.
    void assignBranch(const Caller &caller, const Json &store, const QString &userId, const QString &branchId)
    {
        const std::string database = jsonString(store, "storeSpecificDatabase").toStdString();
        Json branches = Json::array();
        try {
            branches = m_documents.allDocuments(caller, database, kBranchesCollection);
        } catch (const ApiError &) {
            // If the branches can't be listed, the assignment is skipped and the action still
            // succeeds, with the account changes before it kept.
            return;
        }
        for (const Json &branch : branches) {
            const QStringList workers = jsonStringList(branch, "connectedWorkers");
            const bool wanted = jsonString(branch, "$id") == branchId;
            // Writes only branches whose list must change. Moving u1 from A to B: A holds u1 but
            // isn't wanted, so u1 is removed; B is wanted but lacks u1, so u1 is added; a branch C
            // without u1 is left alone.
            if (workers.contains(userId) == wanted)
                continue;
            QStringList changed = workers;
            if (wanted)
                changed << userId;
            else
                changed.removeAll(userId);
            Json data = Json::object();
            data["connectedWorkers"] = toJson(changed);
            Json update = Json::object();
            update["data"] = data;
            // Sent with the caller's rights. An ApiError here is not caught as the one from
            // listing is, and branches updated earlier in the loop are not restored by this code.
            m_documents.update(caller, database, kBranchesCollection, jsonString(branch, "$id"), update, std::nullopt);
        }
    }

    DocumentStorage &m_store;
    AccountService &m_accounts;
    DocumentsService &m_documents;
};

// Binds one action to the shared object. The lambda holds its own shared_ptr, so the object lives
// as long as any handler does.
FunctionRegistry::ActionHandler answering(std::shared_ptr<UserManagement> management,
                                          Json (UserManagement::*action)(const FunctionRequest &, const Json &))
{
    return [management, action](const FunctionRequest &request, const Json &body) {
        try {
            return ((*management).*action)(request, body);
        } catch (const Refusal &refusal) {
            return errorAnswer(QString::fromUtf8(refusal.what()));
        }
    };
}

} // namespace

// The store and both services are kept by reference and must outlive the registered handlers.
void registerUserManagement(FunctionRegistry &registry, DocumentStorage &store, AccountService &accounts,
                            DocumentsService &documents)
{
    auto management = std::make_shared<UserManagement>(store, accounts, documents);
    const QString function = QLatin1String(functions::kUserManagementId);
    registry.addAction(function, QLatin1String(functions::kListUsersAction),
                       answering(management, &UserManagement::list));
    registry.addAction(function, QLatin1String(functions::kCreateUserAction),
                       answering(management, &UserManagement::create));
    registry.addAction(function, QLatin1String(functions::kEditUserAction),
                       answering(management, &UserManagement::edit));
    registry.addAction(function, QLatin1String(functions::kDeleteUserAction),
                       answering(management, &UserManagement::remove));
}

} // namespace corvalind::server
