#include "support/backend_fixture.h"

#include "appwrite/account.h"
#include "appwrite/databases.h"
#include "appwrite/query.h"
#include "appwrite/storage.h"

#include <gtest/gtest.h>

#include <functional>

namespace corvalind::testing {
namespace {

using namespace appwrite;

struct Failure
{
    int code = 0; // 0: the call succeeds
    const char *type = "";
};

// One operation on shop A's records, tried by every kind of caller.
struct AccessCase
{
    const char *name;
    std::function<QCoro::Task<void>(Client &)> operation;
    Failure guest;
    Failure loner; // signed in, member of no shop
    Failure member; // a worker of shop A
    Failure other; // the owner of shop B
};

void PrintTo(const AccessCase &c, std::ostream *out) { *out << c.name; }

class Access
    : public BackendSuite
    , public ::testing::WithParamInterface<AccessCase>
{
public:
    static void SetUpTestSuite()
    {
        BackendSuite::SetUpTestSuite();
        jobId = new QString(jsonString(await(Databases(*world->ownerA)
                                                 .createDocument(world->shopA.databaseId, QString::fromLatin1(kJobs),
                                                                 QStringLiteral("unique()"), Json{{"number", "1"}})),
                                       "$id"));
        fileId = new QString(
            jsonString(await(Storage(*world->ownerA)
                                 .createFile(QString::fromLatin1(kLetterPaperBucket), QStringLiteral("briefpapier.pdf"),
                                             QByteArray("%PDF-1.4\n%%EOF\n"))),
                       "$id"));
    }
    static void TearDownTestSuite()
    {
        delete jobId;
        delete fileId;
        BackendSuite::TearDownTestSuite();
    }
    static QString *jobId;
    static QString *fileId;
};

QString *Access::jobId = nullptr;
QString *Access::fileId = nullptr;

QString jobs() { return QString::fromLatin1(BackendSuite::kJobs); }
QString databaseA() { return BackendSuite::world->shopA.databaseId; }
QString bucket() { return QString::fromLatin1(BackendSuite::kLetterPaperBucket); }

QCoro::Task<void> listJobs(Client &client) { co_await Databases(client).listDocuments(databaseA(), jobs()); }
QCoro::Task<void> getJob(Client &client)
{
    co_await Databases(client).getDocument(databaseA(), jobs(), *Access::jobId);
}
QCoro::Task<void> createJob(Client &client)
{
    const Json data{{"number", "2"}};
    co_await Databases(client).createDocument(databaseA(), jobs(), QStringLiteral("unique()"), data);
}
QCoro::Task<void> updateJob(Client &client)
{
    const Json data{{"color", "schwarz"}};
    co_await Databases(client).updateDocument(databaseA(), jobs(), *Access::jobId, data);
}
QCoro::Task<void> deleteFreshJob(Client &client)
{
    const Json data{{"number", "3"}};
    const Json created = co_await Databases(*BackendSuite::world->ownerA)
                             .createDocument(databaseA(), jobs(), QStringLiteral("unique()"), data);
    co_await Databases(client).deleteDocument(databaseA(), jobs(), jsonString(created, "$id"));
}
QCoro::Task<void> getFile(Client &client) { co_await Storage(client).getFile(bucket(), *Access::fileId); }
QCoro::Task<void> downloadFile(Client &client) { co_await Storage(client).download(bucket(), *Access::fileId); }
QCoro::Task<void> readAccount(Client &client) { co_await Account(client).get(); }
QCoro::Task<void> listTeams(Client &client) { co_await Teams(client).list(); }

const Failure ok{};
const Failure guestDenied{401, "user_unauthorized"};
const Failure databaseHidden{404, "database_not_found"};
const Failure fileHidden{404, "storage_file_not_found"};
const Failure noScope{401, "general_unauthorized_scope"};
const Failure fileDenied{401, "user_unauthorized"};

const AccessCase kCases[] = {
    {"ListJobs", listJobs, guestDenied, databaseHidden, ok, databaseHidden},
    {"GetJob", getJob, guestDenied, databaseHidden, ok, databaseHidden},
    {"CreateJob", createJob, guestDenied, databaseHidden, ok, databaseHidden},
    {"UpdateJob", updateJob, guestDenied, databaseHidden, ok, databaseHidden},
    {"DeleteJob", deleteFreshJob, guestDenied, databaseHidden, ok, databaseHidden},
    {"GetFile", getFile, guestDenied, fileDenied, ok, fileHidden},
    {"DownloadFile", downloadFile, guestDenied, fileDenied, ok, fileHidden},
    {"ReadAccount", readAccount, noScope, ok, ok, ok},
    {"ListTeams", listTeams, noScope, ok, ok, ok},
};

TEST_P(Access, EachCallerGetsWhatItsRightsAllow)
{
    const AccessCase &c = GetParam();
    const std::pair<const char *, std::pair<Client *, Failure>> callers[] = {
        {"guest", {world->guest.get(), c.guest}},
        {"loner", {world->loner.get(), c.loner}},
        {"member", {world->workerA.get(), c.member}},
        {"other shop", {world->ownerB.get(), c.other}}};
    for (const auto &[role, clientAndFailure] : callers) {
        const auto &[client, failure] = clientAndFailure;
        EXPECT_EQ(failureOf(c.operation(*client)), std::make_pair(failure.code, QString::fromLatin1(failure.type)))
            << role;
    }
}

INSTANTIATE_TEST_SUITE_P(Callers, Access, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<AccessCase> &testCase) {
                             return std::string(testCase.param.name);
                         });

TEST_F(Access, TeamsAndMembershipsOfTheSignedInUser)
{
    const Json teams = await(Teams(*world->workerA).list());
    EXPECT_EQ(jsonInt(teams, "total"), 1);
    ASSERT_EQ(teams["teams"].size(), 1u);
    EXPECT_EQ(jsonString(teams["teams"][0], "$id"), world->shopA.teamId);

    const Json memberships = await(Teams(*world->workerA).listMemberships(world->shopA.teamId, {Query::limit(100)}));
    EXPECT_EQ(jsonInt(memberships, "total"), 2);
    const QString workerId = jsonString(await(Account(*world->workerA).get()), "$id");
    QStringList adminIds;
    bool workerListed = false;
    for (const Json &membership : memberships["memberships"]) {
        workerListed = workerListed || jsonString(membership, "userId") == workerId;
        if (jsonStringList(membership, "roles").contains(QStringLiteral("admin")))
            adminIds.append(jsonString(membership, "userId"));
    }
    EXPECT_TRUE(workerListed);
    EXPECT_EQ(adminIds, QStringList{world->shopA.ownerUserId});
    EXPECT_EQ(failureOf(Teams(*world->ownerB).listMemberships(world->shopA.teamId)),
              std::make_pair(404, QStringLiteral("team_not_found")));
    EXPECT_EQ(jsonInt(await(Teams(*world->loner).list()), "total"), 0);
}

} // namespace
} // namespace corvalind::testing
