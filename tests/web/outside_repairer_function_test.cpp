/*
 * Tests the function through which a repairer outside the shop loads a job, saves it and sends
 * estimates, comparing its answers with the documents stored in the backend. Each test starts with
 * a new RepairerWorld and job 4711 in shop A; credentials() begins a request body, and load(),
 * save() and estimate() add the fields that choose the action. Jobs, history entries and estimates
 * travel as JSON texts inside JSON, so parseJson() and nested() unpack them before a check. The
 * refusals tested here are objects with nothing but an error text.
 */
#include "corvalind/backend_ids.h"
#include "server/admin/admin_cli.h"
#include "server/server_app.h"
#include "web/repairer_world.h"

#include <QDateTime>
#include <QTextStream>

#include <set>

#include <gtest/gtest.h>

namespace corvalind::testing {
namespace {

constexpr const char *kNotFound = "Auftrag konnte nicht gefunden werden. Bitte prüfen Sie Auftragsnummer und Pin.";
constexpr const char *kTooManyTries =
    "Zu viele falsche Eingaben. Bitte versuchen Sie es in einer Viertelstunde erneut.";
constexpr const char *kEstimates = backend_ids::collection::kOutsideEstimates;
constexpr const char *kJobs = backend_ids::collection::kJobs;

// The same field decides between reading and writing: false asks for the job, true in save()
// stores it. The credentials are copied, so a caller can use them again.
Json load(const Json &credentials)
{
    Json body = credentials;
    body["uploadJob"] = false;
    return body;
}

// Unpacks a list whose elements are strings, each holding one JSON object as text, and keeps their
// order. An element that is not a string makes get() throw, which fails the test.
std::vector<Json> nested(const Json &texts)
{
    std::vector<Json> objects;
    for (const Json &text : texts)
        objects.push_back(parseJson(QByteArray::fromStdString(text.get<std::string>())));
    return objects;
}

class OutsideRepairerFunctionTest : public ::testing::Test
{
protected:
    RepairerWorld m_world;
    Json m_job = m_world.addJob(m_world.shopA, QStringLiteral("4711"));

    // Sends the job back as one JSON text beside its id, in the shape a load answers it, so a test
    // can change a loaded job and pass it on. The credentials are left at their defaults, which
    // open the job.
    Json save(const Json &job, const QString &number = QStringLiteral("4711"))
    {
        Json body = credentials(m_world.shopA, number);
        body["uploadJob"] = true;
        body["jobID"] = job.at("$id");
        body["job"] = dumpJsonString(job).toStdString();
        return m_world.repairer(body);
    }

    // Without a kvaId the field is left out of the body altogether, not sent empty. The version is
    // sent as 0 each time and does not decide the stored one:
    // EstimatesCountUpFromTheHighestVersion finds 8 for an estimate sent this way.
    Json estimate(double price, const QString &kvaId = {})
    {
        Json body = credentials(m_world.shopA, QStringLiteral("4711"));
        body["createKva"] = true;
        body["jobID"] = m_job.at("$id");
        if (!kvaId.isEmpty())
            body["kvaID"] = kvaId.toStdString();
        body["kvaString"] = dumpJsonString(Json{{"price", price},
                                                {"description", "Display tauschen"},
                                                {"email", "werkstatt@example.com"},
                                                {"phonenNumber", nullptr},
                                                {"accepted", nullptr},
                                                {"netto", true},
                                                {"jobID", m_job.at("$id")},
                                                {"version", 0}})
                                .toStdString();
        return m_world.repairer(body);
    }

    // Reads the document anew at each call and past the function, so it also shows fields that a
    // load leaves out, such as the customer.
    Json storedJob() { return m_world.document(m_world.shopA, kJobs, QString::fromStdString(m_job.at("$id"))); }
};

// Only a server program's key reaches the function: guests, the shop's own staff and an unknown key do not.
TEST_F(OutsideRepairerFunctionTest, OnlyTheServerKeyOpensJobs)
{
    // All four calls send this one body, so they differ only in who is calling. The last, with the
    // world's own key, shows that the three refusals are not due to the credentials in the body.
    const Json body = load(credentials(m_world.shopA, QStringLiteral("4711")));
    EXPECT_EQ(m_world.repairer(body, QString()), Json({{"error", "Kein Zugriff."}}));
    EXPECT_EQ(m_world.repairer(body, QString(), m_world.ownerA), Json({{"error", "Kein Zugriff."}}));
    EXPECT_EQ(m_world.repairer(body, QStringLiteral("0_falsch")), Json({{"error", "Kein Zugriff."}}));
    EXPECT_TRUE(m_world.repairer(body).contains("job"));
}

// The admin command makes a key that works, shows its secret once on standard output and refuses scopes that
// would give a server program more than running functions.
TEST_F(OutsideRepairerFunctionTest, AdminCommandMakesAKeyWithTheFewestScopes)
{
    QString out, err;
    QString in;
    QTextStream input(&in), output(&out), errors(&err);
    ASSERT_EQ(server::runAdminCommand(m_world.server.backend(),
                                      {QStringLiteral("corvalind-server"), QStringLiteral("create-api-key"),
                                       QStringLiteral("--name"), QStringLiteral("web")},
                                      input, output, errors),
              0);
    output.flush();
    const QString secret = out.trimmed();
    // A line break left after trimming would mean that more than the secret was printed. The next
    // check uses the whole output as the key.
    EXPECT_EQ(secret.count(u'\n'), 0);
    EXPECT_TRUE(m_world.repairer(load(credentials(m_world.shopA, QStringLiteral("4711"))), secret).contains("job"));
    EXPECT_FALSE(err.contains(secret));

    out.clear();
    EXPECT_EQ(server::runAdminCommand(m_world.server.backend(),
                                      {QStringLiteral("corvalind-server"), QStringLiteral("create-api-key"),
                                       QStringLiteral("--name"), QStringLiteral("web"), QStringLiteral("--scopes"),
                                       QStringLiteral("documents.write")},
                                      input, output, errors),
              1);
    // The key reads no document of the shop, even with the shop's ids.
    const RawReply read = m_world.http.call(
        "GET",
        QStringLiteral("/databases/%1/collections/%2/documents").arg(m_world.shopA.databaseId, QLatin1String(kJobs)),
        {}, nullptr, {{"X-Appwrite-Key", m_world.key.toLatin1()}});
    // This call goes to the documents directly and not through the function. Any status but 200
    // will do, as long as the list is not handed out.
    EXPECT_NE(read.status, 200);
}

// The answer holds what the pages show and nothing of the customer, the PIN, the delivery note's address, the
// shop's internal notes, the fault prices or the pictures.
TEST_F(OutsideRepairerFunctionTest, LoadAnswersOnlyTheShownFields)
{
    m_world.setCustomNames(m_world.shopA, Json{{"Gerät", "Artikel"}});
    const Json answer = m_world.repairer(load(credentials(m_world.shopA, QStringLiteral("4711"))));
    ASSERT_TRUE(answer.contains("job")) << answer.dump();
    const Json job = parseJson(QByteArray::fromStdString(answer.at("job").get<std::string>()));
    for (const char *hidden : {"customer", "pin", "deliveryNote", "internalNotes", "customerID"})
        EXPECT_FALSE(job.contains(hidden)) << hidden;
    EXPECT_EQ(job.at("number"), "4711");
    EXPECT_EQ(job.at("code"), "1234");
    EXPECT_EQ(job.at("deliveryNoteFreetext"), "Bitte Akku prüfen");
    // Whole objects are compared, so an extra field such as the fault's price would fail here.
    EXPECT_EQ(nested(job.at("error")), std::vector<Json>({Json{{"$id", "f1"}, {"name", "Display defekt"}}}));
    const std::vector<Json> history = nested(job.at("historie"));
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[0].at("message"), "Gerät angenommen"); // newest first
    // The stored entry does have a picture, "bild1", as the save test below shows; the answer
    // empties the list.
    EXPECT_EQ(history[0].at("imageID"), Json::array());
    // The shop's own word is handed over beside the job and not put into its texts: the message
    // above still says "Gerät".
    EXPECT_EQ(answer.at("customNames"), Json({{"Gerät", "Artikel"}}));
    // Despite its name this is the list of the shop's statuses in one JSON text, not the status of
    // the job.
    const Json statuses = parseJson(QByteArray::fromStdString(answer.at("status").get<std::string>()));
    EXPECT_EQ(statuses.size(), m_world.statuses(m_world.shopA).size());
    EXPECT_EQ(answer.at("kvaList"), Json::array());
}

// One row of the table below: a label for the failure trace, the shop whose store number is used,
// and the job number and PIN, passed on as they stand.
struct RefusedCase
{
    const char *what;
    const char *storeOf; // "A", "B"
    const char *jobNumber;
    const char *pin;
};

// Every mismatch answers the same text, so the answer does not tell which of the three values was wrong.
TEST_F(OutsideRepairerFunctionTest, AJobOpensOnlyWithItsShopNumberAndPin)
{
    m_world.addJob(m_world.shopA, QStringLiteral("4712"), false);
    m_world.addJob(m_world.shopA, QStringLiteral("47/13"));
    // Jobs 47/13 and 900 exist, so their rows are refused for the slash and for the wrong shop,
    // not for want of a job. Job 900 has its own PIN, and its row in the table uses it.
    m_world.addJob(m_world.shopB, QStringLiteral("900"), true, QStringLiteral("654321"));
    const RefusedCase cases[] = {
        {"wrong PIN", "A", "4711", "123457"},
        {"other shop's number", "B", "4711", "123456"},
        {"job number with a slash", "A", "47/13", "123456"},
        {"unknown job", "A", "9999", "123456"},
        {"letters in the PIN", "A", "4711", "12345a"},
        {"shop B's job through shop A", "A", "900", "654321"},
        {"empty job number", "A", "", "123456"},
    };
    int visitor = 0;
    for (const RefusedCase &c : cases) {
        SCOPED_TRACE(c.what);
        const TestShop &shop = QLatin1String(c.storeOf) == u"A" ? m_world.shopA : m_world.shopB;
        // Each row comes from a visitor of its own, with an address ending in 1 to 7, so no
        // visitor collects failures across the rows. Job 4711 in shop A gets only two wrong PINs,
        // below the five that would change the answer to the lockout text.
        const Json body = load(credentials(shop, QLatin1String(c.jobNumber), QLatin1String(c.pin),
                                           QStringLiteral("198.51.100.%1").arg(++visitor)));
        EXPECT_EQ(m_world.repairer(body), Json({{"error", kNotFound}}));
    }
    // The number and PIN refused through shop A open the job through shop B, so in that row only
    // the shop was wrong.
    const Json other = m_world.repairer(
        load(credentials(m_world.shopB, QStringLiteral("900"), QStringLiteral("654321"))));
    EXPECT_EQ(parseJson(QByteArray::fromStdString(other.at("job").get<std::string>())).at("number"), "900");
}

// Five wrong PINs lock the job for everyone, the right PIN included; another job stays open. Twenty failures of
// one visitor lock the visitor on every job.
TEST_F(OutsideRepairerFunctionTest, FailedTriesLockTheJobAndTheVisitor)
{
    m_world.addJob(m_world.shopA, QStringLiteral("4800"));
    // Each try comes from another address, so only the job's count grows. Tries 1 to 4 answer that
    // nothing was found; the fifth, which fills the count, already answers that there were too
    // many.
    for (int attempt = 1; attempt <= 5; ++attempt) {
        const Json answer = m_world.repairer(
            load(credentials(m_world.shopA, QStringLiteral("4711"), QStringLiteral("99999%1").arg(attempt),
                             QStringLiteral("192.0.2.%1").arg(attempt))));
        EXPECT_EQ(answer, Json({{"error", attempt < 5 ? kNotFound : kTooManyTries}})) << attempt;
    }
    EXPECT_EQ(m_world.repairer(load(credentials(m_world.shopA, QStringLiteral("4711")))),
              Json({{"error", kTooManyTries}}));
    // This is the same default visitor that was just refused at job 4711, so the lock belongs to
    // that job and not to the visitor or the shop.
    EXPECT_TRUE(m_world.repairer(load(credentials(m_world.shopA, QStringLiteral("4800")))).contains("job"));

    const QString guesser = QStringLiteral("192.0.2.200");
    // The guesses go to twenty different numbers, 50 to 59 and 510 to 519, so each number gets one
    // failure while the visitor gets twenty. The last call then uses an open job with its right
    // PIN, which leaves only the visitor's count as a reason to refuse it.
    for (int attempt = 0; attempt < 20; ++attempt)
        m_world.repairer(
            load(credentials(m_world.shopA, QStringLiteral("5%1").arg(attempt), QStringLiteral("1"), guesser)));
    EXPECT_EQ(
        m_world.repairer(load(credentials(m_world.shopA, QStringLiteral("4800"), QStringLiteral("123456"), guesser))),
        Json({{"error", kTooManyTries}}));
}

// Save takes the status and the repairer's own entries; the shop's entries and every other field stay as stored,
// whatever the page sends. A changed status adds one public entry; saving the same again adds none.
TEST_F(OutsideRepairerFunctionTest, SaveMergesOnlyTheStatusAndTheRepairersEntries)
{
    const Json loaded = m_world.repairer(load(credentials(m_world.shopA, QStringLiteral("4711"))));
    Json job = parseJson(QByteArray::fromStdString(loaded.at("job").get<std::string>()));
    // It has to be a status other than the job's present one, "Neu", since only a change adds a
    // history entry.
    const Json target = m_world.statuses(m_world.shopA).at(2);
    std::vector<Json> history = nested(job.at("historie"));
    history[0]["message"] = "vom Reparateur überschrieben";
    history[0]["external"] = true; // claims the shop's entry as its own: a new entry of the repairer, no more
    history.erase(history.begin() + 1); // drops the shop's status entry
    history.push_back(Json{{"datum", "2026-03-03T10:00:00.000"},
                           {"worker", "Max"},
                           {"message", "Akku getauscht"},
                           {"imageID", Json::array({"fremd"})},
                           {"public", true},
                           {"autogenerated", false},
                           {"external", true}});
    Json sentHistory = Json::array();
    for (const Json &entry : history)
        sentHistory.push_back(dumpJsonString(entry).toStdString());
    job["historie"] = sentHistory;
    job["statusID"] = target.at("$id");
    job["code"] = "0000";
    job["customer"] = R"({"firstName":"Fremd"})";
    ASSERT_EQ(save(job), Json({{"exitCode", 0}}));

    const Json stored = storedJob();
    EXPECT_EQ(stored.at("statusID"), target.at("$id"));
    EXPECT_EQ(stored.at("status"), target.at("name"));
    EXPECT_EQ(stored.at("code"), "1234");
    EXPECT_EQ(stored.at("customer"), m_job.at("customer"));
    const std::vector<Json> after = nested(stored.at("historie"));
    std::vector<std::string> messages;
    for (const Json &entry : after)
        messages.push_back(entry.at("message").get<std::string>());
    const std::string statusText = "Der Status wurde auf \"" + target.at("name").get<std::string>() + "\" gesetzt";
    // Two entries were sent and five are stored: one for the new status, the two sent ones as the
    // repairer's own, and the shop's two, kept although one was overwritten and the other left
    // out. They stand newest first; the overwritten copy still has the date of "Gerät angenommen"
    // and follows directly after it.
    EXPECT_EQ(messages,
              std::vector<std::string>({statusText, "Akku getauscht", "Gerät angenommen",
                                        "vom Reparateur überschrieben", "Der Status wurde auf \"Neu\" gesetzt"}));
    // Places 1 and 3 are the repairer's entries. "Akku getauscht" was sent as public and with the
    // picture "fremd", yet is stored as not public and without pictures, so neither value is taken
    // from the page.
    for (const std::size_t own : {1u, 3u}) {
        EXPECT_EQ(after[own].at("public"), false);
        EXPECT_EQ(after[own].at("external"), true);
        EXPECT_EQ(after[own].at("imageID"), Json::array());
    }
    EXPECT_EQ(after[0].at("public"), true);
    EXPECT_EQ(after[0].at("autogenerated"), true);
    // The load had answered this entry without its picture. That it is still here shows that the
    // shop's entries are kept from the stored job and not rebuilt from what the page sends back.
    EXPECT_EQ(after[2].at("imageID"), Json::array({"bild1"}));
    EXPECT_EQ(after[2].at("external"), false);

    // The page sends what it last loaded: the same save again changes nothing.
    const Json reloaded = m_world.repairer(load(credentials(m_world.shopA, QStringLiteral("4711"))));
    // The reloaded history now contains the repairer's entries too. They have to be recognised as
    // already stored, or the five entries would grow with every save.
    ASSERT_EQ(save(parseJson(QByteArray::fromStdString(reloaded.at("job").get<std::string>()))),
              Json({{"exitCode", 0}}));
    EXPECT_EQ(nested(storedJob().at("historie")).size(), after.size());

    Json foreign = job;
    foreign["statusID"] = "kein-status";
    EXPECT_EQ(save(foreign), Json({{"error", "Diesen Status gibt es nicht."}}));
}

// A job keeps at most 200 of the repairer's own entries, the first ones the page sent: a page cannot grow a job's
// history without end, and the shop's own entries all stay.
TEST_F(OutsideRepairerFunctionTest, AJobKeepsAtMostTwoHundredOfTheRepairersEntries)
{
    const Json loaded = m_world.repairer(load(credentials(m_world.shopA, QStringLiteral("4711"))));
    Json job = parseJson(QByteArray::fromStdString(loaded.at("job").get<std::string>()));
    // Counted before the save, when the job holds only the shop's entries, as the number that must
    // still be there afterwards.
    const std::size_t shopEntries = storedJob().at("historie").size();
    constexpr int kSent = 230;
    for (int i = 0; i < kSent; ++i) {
        // The entries are one minute apart, from 8:00 for number 0 to 11:49 for number 229, so no
        // two are alike. The 200 kept end with number 199 at 11:19: the limit drops the latest
        // ones, not the oldest.
        const QString day = QDateTime(QDate(2026, 1, 1), QTime(8, 0)).addSecs(60 * i).toString(Qt::ISODateWithMs);
        job["historie"].push_back(dumpJsonString(Json{{"datum", day.toStdString()},
                                                      {"worker", "Max"},
                                                      {"message", "Eintrag " + std::to_string(i)},
                                                      {"imageID", Json::array()},
                                                      {"public", false},
                                                      {"autogenerated", false},
                                                      {"external", true}})
                                      .toStdString());
    }
    ASSERT_EQ(save(job), Json({{"exitCode", 0}}));

    // A set counts a message stored twice only once, so a size of 200 means 200 different entries.
    // The status goes back unchanged and adds no entry of its own, which is why the others must
    // equal shopEntries exactly.
    std::set<std::string> kept;
    std::size_t others = 0;
    for (const Json &entry : nested(storedJob().at("historie"))) {
        const std::string message = entry.at("message").get<std::string>();
        if (message.starts_with("Eintrag "))
            kept.insert(message);
        else
            ++others;
    }
    EXPECT_EQ(kept.size(), 200u);
    EXPECT_EQ(others, shopEntries);
    EXPECT_TRUE(kept.contains("Eintrag 0"));
    EXPECT_TRUE(kept.contains("Eintrag 199"));
    EXPECT_FALSE(kept.contains("Eintrag 200"));
}

// A new estimate's version is the highest stored one + 1, whatever order the list came in; while one is
// undecided no other is taken; one sent again under its id is stored once.
TEST_F(OutsideRepairerFunctionTest, EstimatesCountUpFromTheHighestVersion)
{
    // The highest version stands in the middle, which tells the possible rules apart: the number
    // of estimates + 1 would give 4, the last one + 1 would give 6, and the highest + 1 gives 8.
    // All three are decided, so a new one may be sent.
    for (const auto &[version, accepted] : {std::pair{3, true}, std::pair{7, false}, std::pair{5, true}})
        m_world.addEstimate(m_world.shopA, m_job, version, accepted);
    const Json created = estimate(12.5, QStringLiteral("kva4711a"));
    ASSERT_EQ(created.value("exitCode", -1), 0) << created.dump();
    // The first sending is still undecided, yet the same id is answered with success and not with
    // the refusal that follows. A page that missed the first answer can therefore send again.
    EXPECT_EQ(estimate(12.5, QStringLiteral("kva4711a")).value("exitCode", -1), 0); // a retry
    // Sent without an id, this counts as another estimate and is refused because kva4711a is still
    // open.
    EXPECT_EQ(estimate(30.0),
              Json({{"error",
                     "Es gibt bereits einen Kostenvoranschlag, über den noch nicht "
                     "entschieden wurde."}}));

    const Json newest = m_world.listDocuments(
        m_world.shopA, kEstimates,
        {Json{{"method", "equal"}, {"attribute", "jobID"}, {"values", Json::array({m_job.at("$id")})}},
         Json{{"method", "orderDesc"}, {"attribute", "version"}}});
    // Three added beforehand and one sent: neither the retry nor the refused estimate left a
    // document.
    ASSERT_EQ(newest.at("total"), 4);
    EXPECT_EQ(newest.at("documents")[0].at("$id"), "kva4711a");
    EXPECT_EQ(newest.at("documents")[0].at("version"), 8);
    EXPECT_EQ(newest.at("documents")[0].at("price"), 12.5);
    EXPECT_TRUE(newest.at("documents")[0].at("accepted").is_null());
    // The job names its open estimate.
    EXPECT_EQ(storedJob().at("externalKvaID"), "kva4711a");

    const Json answer = m_world.repairer(load(credentials(m_world.shopA, QStringLiteral("4711"))));
    // The list in the answer starts with the highest version.
    EXPECT_EQ(nested(answer.at("kvaList")).front().at("version"), 8);
}

// What the page sends as an estimate is checked: no price, a negative one, no description or no address is
// refused, and nothing is stored.
TEST_F(OutsideRepairerFunctionTest, AnIncompleteEstimateIsRefused)
{
    // Each row breaks one rule and keeps the others: no price, a price below zero, a description
    // that is only a blank, and an address without an @ sign.
    for (const Json &kva : {Json{{"description", "x"}, {"email", "a@b.de"}},
                            Json{{"price", -1}, {"description", "x"}, {"email", "a@b.de"}},
                            Json{{"price", 5}, {"description", " "}, {"email", "a@b.de"}},
                            Json{{"price", 5}, {"description", "x"}, {"email", "keine"}}}) {
        SCOPED_TRACE(kva.dump());
        // The body is put together here because estimate() fills in every field. Credentials and
        // jobID are right, so only the estimate itself can be the reason for the refusal.
        Json body = credentials(m_world.shopA, QStringLiteral("4711"));
        body["createKva"] = true;
        body["jobID"] = m_job.at("$id");
        body["kvaString"] = dumpJsonString(kva).toStdString();
        EXPECT_EQ(m_world.repairer(body), Json({{"error", "Der Kostenvoranschlag ist unvollständig."}}));
    }
    // Asked without a filter, so an estimate stored under a wrong job would be counted too.
    EXPECT_EQ(m_world.listDocuments(m_world.shopA, kEstimates, {}).at("total"), 0);
}

} // namespace
} // namespace corvalind::testing
