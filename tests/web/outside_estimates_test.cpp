/*
 * Checks the path of an estimate between the repairer's web page and the shop's counter, both
 * working on one backend. sendFromThePage() posts the form as a browser would, m_counter reads and
 * answers the estimate through the owner's scope, and the page is then loaded again to see the
 * answer. Where the page is not needed, addStoredEstimate() places estimates directly, with a
 * chosen version and decision.
 */
#include "repositories/common/store_scope.h"
#include "repositories/job_repository/outside_estimate_records.h"
#include "support/await_task.h"
#include "web/web_world.h"

#include <gtest/gtest.h>

namespace corvalind::testing {
namespace {

constexpr const char *kJobs = backend_ids::collection::kJobs;
constexpr const char *kEstimates = backend_ids::collection::kOutsideEstimates;

// The counter is the second client: it finds the estimate the repairer sent on the web page, answers it, and the
// page shows the answer.
class OutsideEstimatesTest : public ::testing::Test
{
protected:
    // Members are initialised in the order they stand, so m_world has to come first: the job, the
    // path and the owner's scope are all made from it.
    WebWorld m_world;
    Json m_job = m_world.addJob(m_world.shopA, QStringLiteral("4711"));
    QString m_path = m_world.jobPath(m_world.shopA, QStringLiteral("4711"));
    OutsideEstimateRecords m_counter{m_world.server.ownerScope(m_world.shopA)};

    QString jobId() const { return QString::fromStdString(m_job.at("$id")); }

    void sendFromThePage(const QString &price)
    {
        // The first load only yields the visit's cookie. The second, sent with it, is the page
        // whose hidden kvaId is read, and the post carries the same cookie and id.
        const QByteArray cookie = WebWorld::visitCookie(m_world.get(m_path));
        const QString page = m_world.get(m_path, cookie).text();
        const QRegularExpression idField(QStringLiteral("name=\"kvaId\" value=\"([0-9a-f]+)\""));
        const QString kvaId = idField.match(page).captured(1);
        // A failed ASSERT leaves only this helper; the calling test goes on to its own checks.
        ASSERT_FALSE(kvaId.isEmpty());
        const WebReplyRead sent = m_world.post(m_path,
                                               {{QStringLiteral("action"), QStringLiteral("kva")},
                                                {QStringLiteral("kvaId"), kvaId},
                                                {QStringLiteral("price"), price},
                                                {QStringLiteral("netto"), QStringLiteral("1")},
                                                {QStringLiteral("description"), QStringLiteral("Display tauschen")},
                                                {QStringLiteral("email"), QStringLiteral("werkstatt@example.com")}},
                                               cookie);
        ASSERT_EQ(sent.status, 303);
    }

    void addStoredEstimate(int version, std::optional<bool> accepted)
    {
        m_world.addEstimate(m_world.shopA, m_job, version, accepted);
    }
};

TEST_F(OutsideEstimatesTest, TheCounterFindsAndAnswersThePagesEstimate)
{
    // The decimal comma is part of the test: "12,5" is read as 12.5 and shown on the page as
    // "12,50 €".
    sendFromThePage(QStringLiteral("12,5"));
    const std::optional<ExternalKVA> found = await(m_counter.getMostRecentUndecidedThirdPartyKva(jobId()));
    ASSERT_TRUE(found.has_value());
    EXPECT_DOUBLE_EQ(found->price, 12.5);
    EXPECT_EQ(found->version, 0);
    EXPECT_TRUE(found->netto);
    EXPECT_EQ(found->email, QStringLiteral("werkstatt@example.com"));

    const Json stored = m_world.document(m_world.shopA, kJobs, jobId());
    EXPECT_EQ(QString::fromStdString(stored.at("externalKvaID")), found->id);
    Job job;
    job.id = jobId();
    job.number = QStringLiteral("4711");
    job.externalKvaId = found->id;
    const Job answered = await(m_counter.changeThirdPartyKvaStatus(job, *found, true));
    // The answer has to clear the link to the open estimate twice, in the returned job and in the
    // stored document.
    EXPECT_FALSE(answered.externalKvaId.has_value());
    EXPECT_TRUE(m_world.document(m_world.shopA, kJobs, jobId()).at("externalKvaID").is_null());
    EXPECT_FALSE(await(m_counter.getMostRecentUndecidedThirdPartyKva(jobId())).has_value());

    // The page learns the answer when it loads again, and may send the next estimate.
    const QString page = m_world.get(m_path).text();
    EXPECT_TRUE(page.contains(QStringLiteral("title=\"akzeptiert\"")));
    EXPECT_TRUE(page.contains(QStringLiteral("12,50 €")));
    EXPECT_TRUE(page.contains(QStringLiteral("Neuen Kostenvoranschlag erstellen")));
}

// Only the newest version counts: an older estimate still open is no longer asked about.
TEST_F(OutsideEstimatesTest, OnlyTheNewestUndecidedEstimateIsAsked)
{
    // Version 2 is declined and version 1 still open, so a search for just any undecided estimate
    // would wrongly find version 1.
    addStoredEstimate(1, std::nullopt);
    addStoredEstimate(2, false);
    EXPECT_FALSE(await(m_counter.getMostRecentUndecidedThirdPartyKva(jobId())).has_value());
    // Version 10 is added before version 9, so neither the order of adding nor a comparison as
    // text, where "9" comes after "10", would lead to the right one.
    addStoredEstimate(10, std::nullopt);
    addStoredEstimate(9, true);
    const std::optional<ExternalKVA> found = await(m_counter.getMostRecentUndecidedThirdPartyKva(jobId()));
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(found->version, 10);
}

} // namespace
} // namespace corvalind::testing
