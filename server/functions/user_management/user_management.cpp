#include "server/functions/user_management/user_management.h"

#include "core/utils/clock.h"
#include "core/utils/iso_date.h"
#include "server/functions/project_functions.h"
#include "server/http/api_error.h"
#include "server/schema/project_schema.h"
#include "server/services/accounts.h"
#include "server/services/documents_service.h"
#include "server/services/provisioning.h"
#include "server/storage/sqlite.h"

#include <stdexcept>

namespace corvalind::server {

namespace {

constexpr const char *branchesCollection = "64fdd67441ab67177baa";
const QString adminRole = QStringLiteral("admin");

// A refusal the caller sees as the answer's "error" text.
struct Refusal : std::runtime_error
{
    explicit Refusal(const char *text) : std::runtime_error(text) {}
};

Json errorAnswer(const QString &text)
{
    Json answer = Json::object();
    answer["error"] = text.toStdString();
    return answer;
}

QString query(const char *method, const Json &values, const char *attribute = nullptr)
{
    Json object = Json::object();
    object["method"] = method;
    if (attribute)
        object["attribute"] = attribute;
    object["values"] = values;
    return dumpJsonString(object);
}

QString timestamp() { return toBackendTimestamp(Clock::nowUtc()); }

struct Member
{
    QString userId;
    QStringList roles;
    bool isAdmin() const { return roles.contains(adminRole); }
};

// The staff accounts behind the function: team memberships and the accounts themselves.
class Staff
{
public:
    Staff(SqliteDatabase &db, AccountService &accounts) : m_db(db), m_accounts(accounts) {}

    std::vector<Member> members(const QString &teamId) const
    {
        std::vector<Member> result;
        auto rows = m_db.prepare("SELECT user_id, roles FROM memberships WHERE team_id = ? ORDER BY seq");
        rows.bind(1, teamId);
        while (rows.step()) {
            Member member{rows.text(0), {}};
            for (const Json &role : tryParseJson(rows.text(1).toUtf8()).value_or(Json::array()))
                if (role.is_string())
                    member.roles << QString::fromStdString(role.get<std::string>());
            result.push_back(member);
        }
        return result;
    }

    std::optional<Member> member(const QString &teamId, const QString &userId) const
    {
        for (const Member &candidate : members(teamId)) {
            if (candidate.userId == userId)
                return candidate;
        }
        return std::nullopt;
    }

    int adminCount(const QString &teamId) const
    {
        int count = 0;
        for (const Member &candidate : members(teamId))
            count += candidate.isAdmin() ? 1 : 0;
        return count;
    }

    void setRoles(const QString &teamId, const QString &userId, bool admin)
    {
        const QString roles = dumpJsonString(admin ? Json::array({"admin"}) : Json::array());
        m_db.prepare("UPDATE memberships SET roles = ?, updated_at = ? WHERE team_id = ? AND user_id = ?")
            .bindAll({roles, timestamp(), teamId, userId})
            .run();
    }

    void changeAccount(const QString &userId, const QString &email, const QString &name, const QString &password)
    {
        m_db.transaction([&] {
            auto taken = m_db.prepare("SELECT 1 FROM users WHERE email = ? AND id <> ?");
            taken.bindAll({email, userId});
            if (taken.step())
                throw Refusal("Ein Benutzer mit dieser E-Mail-Adresse existiert bereits.");
            m_db.prepare("UPDATE users SET email = ?, name = ?, updated_at = ? WHERE id = ?")
                .bindAll({email, name, timestamp(), userId})
                .run();
            if (password.isEmpty())
                return;
            m_db.prepare("UPDATE users SET password_hash = ?, password_update = ? WHERE id = ?")
                .bindAll({AccountService::hashPassword(password), timestamp(), userId})
                .run();
            // A new password ends every session opened with the old one.
            m_db.prepare("DELETE FROM sessions WHERE user_id = ?").bind(1, userId).run();
        });
    }

    // Ends the membership; the account goes too when it belongs to no other team.
    void remove(const QString &teamId, const QString &userId)
    {
        m_db.transaction([&] {
            m_db.prepare("DELETE FROM memberships WHERE team_id = ? AND user_id = ?").bindAll({teamId, userId}).run();
            if (!m_accounts.membershipsOf(userId).empty())
                return;
            m_db.prepare("DELETE FROM sessions WHERE user_id = ?").bind(1, userId).run();
            m_db.prepare("DELETE FROM users WHERE id = ?").bind(1, userId).run();
        });
    }

private:
    SqliteDatabase &m_db;
    AccountService &m_accounts;
};

class UserManagement
{
public:
    UserManagement(SqliteDatabase &db, AccountService &accounts, DocumentsService &documents)
        : m_staff(db, accounts), m_db(db), m_accounts(accounts), m_documents(documents)
    {}

    Json list(const FunctionRequest &request, const Json &body)
    {
        const QString teamId = jsonString(body, "teamID");
        requireMember(request.caller, teamId);
        const Json store = storeOfTeam(request.caller, teamId);
        Json workers = Json::array();
        for (const Member &member : m_staff.members(teamId)) {
            const std::optional<User> user = m_accounts.userById(member.userId);
            if (user)
                workers.push_back(dumpJson(workerJson(*user, jsonString(store, "$id"), member.isAdmin())).toStdString());
        }
        Json answer = Json::object();
        answer["workers"] = workers;
        return answer;
    }

    Json create(const FunctionRequest &request, const Json &body)
    {
        const QString teamId = jsonString(body, "teamID");
        const Json store = adminsStore(request.caller, teamId, jsonString(body, "storeSpecificDatabase"));
        const Account account = accountOf(body, true);
        QString userId;
        try {
            m_db.transaction([&] {
                userId = m_accounts.createUser(account.email, account.password, account.name);
                m_accounts.addMembership(teamId, userId, account.admin ? QStringList{adminRole} : QStringList{});
            });
        } catch (const ApiError &error) {
            if (error.code() == 409)
                throw Refusal("Ein Benutzer mit dieser E-Mail-Adresse existiert bereits.");
            throw;
        }
        assignBranch(request.caller, store, userId, jsonString(body, "branchID"));
        return idAnswer(userId);
    }

    Json edit(const FunctionRequest &request, const Json &body)
    {
        const QString teamId = jsonString(body, "teamID");
        const Json store = adminsStore(request.caller, teamId, jsonString(body, "storeSpecificDatabase"));
        const QString userId = jsonString(body, "workerID");
        const std::optional<Member> member = m_staff.member(teamId, userId);
        if (!member)
            throw Refusal("Dieser Mitarbeiter gehört nicht zu Ihrem Laden.");
        const Account account = accountOf(body, false);
        if (member->isAdmin() && !account.admin && m_staff.adminCount(teamId) <= 1)
            throw Refusal("Der letzte Administrator kann seine Rechte nicht abgeben.");
        m_db.transaction([&] {
            m_staff.changeAccount(userId, account.email, account.name, account.password);
            m_staff.setRoles(teamId, userId, account.admin);
        });
        assignBranch(request.caller, store, userId, jsonString(body, "branchID"));
        return idAnswer(userId);
    }

    Json remove(const FunctionRequest &request, const Json &body)
    {
        const QString database = jsonString(body, "storeSpecificDatabase");
        const Json store = storeOfDatabase(request.caller, database);
        const QString teamId = jsonString(store, "teamID");
        requireAdmin(request.caller, teamId);
        const QString userId = jsonString(body, "userID");
        const std::optional<Member> member = m_staff.member(teamId, userId);
        if (!member)
            throw Refusal("Dieser Mitarbeiter gehört nicht zu Ihrem Laden.");
        if (request.caller.user && request.caller.user->id == userId)
            throw Refusal("Sie können sich nicht selbst löschen.");
        if (member->isAdmin() && m_staff.adminCount(teamId) <= 1)
            throw Refusal("Der letzte Administrator kann nicht gelöscht werden.");
        m_staff.remove(teamId, userId);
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

    static Account accountOf(const Json &body, bool passwordRequired)
    {
        Account account;
        account.email = jsonString(body, "email").trimmed().toLower();
        account.password = jsonString(body, "password");
        account.name = (jsonString(body, "firstName").trimmed() + u' ' + jsonString(body, "lastName").trimmed()).trimmed();
        account.admin = jsonBool(body, "admin", false);
        if (!account.email.contains(u'@') || account.email.contains(u' '))
            throw Refusal("Bitte geben Sie eine gültige E-Mail-Adresse ein.");
        if (account.name.isEmpty())
            throw Refusal("Bitte geben Sie einen Namen ein.");
        if (passwordRequired || !account.password.isEmpty()) {
            try {
                Provisioning::checkPassword(account.password);
            } catch (const ApiError &) {
                throw Refusal("Das Passwort muss mindestens 8 Zeichen lang sein.");
            }
        }
        return account;
    }

    static Json workerJson(const User &user, const QString &storeId, bool admin)
    {
        // The name is stored as "<first name> <last name>"; the first word is the first name.
        const qsizetype blank = user.name.indexOf(u' ');
        Json worker = Json::object();
        worker["firstName"] = (blank < 0 ? user.name : user.name.left(blank)).toStdString();
        worker["lastName"] = (blank < 0 ? user.name : user.name.mid(blank + 1)).toStdString();
        worker["email"] = user.email.toStdString();
        worker["storeID"] = storeId.toStdString();
        worker["admin"] = admin;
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
        if (!caller.hasRole(teamId, adminRole))
            throw Refusal("Nur Administratoren können Mitarbeiter verwalten.");
    }

    Json storeWhere(const Caller &caller, const char *key, const QString &value) const
    {
        const Json page = m_documents.list(caller, ProjectSchema::mainDatabaseId, ProjectSchema::storesCollectionId,
                                           {query("equal", Json::array({value.toStdString()}), key)});
        const Json &documents = page.at("documents");
        if (value.isEmpty() || documents.empty())
            throw Refusal("Kein Zugriff auf diesen Laden.");
        return documents.front();
    }

    Json storeOfTeam(const Caller &caller, const QString &teamId) const { return storeWhere(caller, "teamID", teamId); }

    Json storeOfDatabase(const Caller &caller, const QString &database) const
    {
        if (caller.isGuest())
            throw Refusal("Bitte melden Sie sich an.");
        return storeWhere(caller, "storeSpecificDatabase", database);
    }

    // The store of the team, which the caller administers and whose database the body names.
    Json adminsStore(const Caller &caller, const QString &teamId, const QString &database) const
    {
        requireAdmin(caller, teamId);
        Json store = storeOfTeam(caller, teamId);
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
            branches = m_documents.list(caller, database, branchesCollection, {query("limit", Json::array({100}))})
                           .at("documents");
        } catch (const ApiError &) {
            return;
        }
        for (const Json &branch : branches) {
            const QStringList workers = jsonStringList(branch, "connectedWorkers");
            const bool wanted = jsonString(branch, "$id") == branchId;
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
            m_documents.update(caller, database, branchesCollection, jsonString(branch, "$id"), update, std::nullopt);
        }
    }

    Staff m_staff;
    SqliteDatabase &m_db;
    AccountService &m_accounts;
    DocumentsService &m_documents;
};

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

void registerUserManagement(FunctionRegistry &registry, SqliteDatabase &db, AccountService &accounts,
                            DocumentsService &documents)
{
    auto management = std::make_shared<UserManagement>(db, accounts, documents);
    const QString function = QLatin1String(functions::userManagementId);
    registry.addAction(function, QLatin1String(functions::listUsersAction), answering(management, &UserManagement::list));
    registry.addAction(function, QLatin1String(functions::createUserAction), answering(management, &UserManagement::create));
    registry.addAction(function, QLatin1String(functions::editUserAction), answering(management, &UserManagement::edit));
    registry.addAction(function, QLatin1String(functions::deleteUserAction), answering(management, &UserManagement::remove));
}

} // namespace corvalind::server
