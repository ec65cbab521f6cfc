/*
 * Writes job documents with a field set to null and checks that AppwriteJobRepository still reads
 * the rest of the shop's jobs. The fixture serialises a plain job, lets the test damage the JSON
 * and stores it through the Databases client, past the repository under test. The list test
 * expects a flagged and logged row for each damaged document, while the export test expects a
 * UserMessage in place of the rows.
 */
#include "support/catalogue_fixture.h"
#include "support/job_samples.h"

#include "appwrite/databases.h"
#include "core/logger.h"
#include "core/utils/app_paths.h"
#include "repositories/common/user_message.h"
#include "repositories/job_repository/appwrite_job_repository.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using corvalind::testing::await;
using corvalind::testing::CatalogueTest;
using corvalind::testing::plainJob;

namespace corvalind {
namespace {

class UnreadableJobTest : public CatalogueTest
{
protected:
    // The change works on the JSON after serialisation, so it can produce a null customer that a
    // Job cannot express. Without a change the job is stored as it is. The server makes the id,
    // and the stored document is where it is read from.
    QString storeJob(const Job &job, const std::function<void(Json &)> &change = {})
    {
        Json data = JobEntity::toJson(job, shop().storeId);
        if (change)
            change(data);
        appwrite::Databases databases(client());
        const Json stored = await(databases.createDocument(
            shop().databaseId, QString::fromLatin1(JobRecords::collectionId), u"unique()"_s, data));
        return QString::fromStdString(stored.at("$id").get<std::string>());
    }
    static QString logText()
    {
        // Flushed first, so that lines the logger still holds are in the file when it is read. A
        // log that cannot be opened reads as empty text, and the search for an id then fails.
        Logger::instance().flush();
        QFile file(Logger::filePath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    ScopedAppPaths m_paths;
};

// Documents the application never wrote in this form: each costs its own row, marked, and the rest of the page
// lists as usual.
TEST_F(UnreadableJobTest, OneUnreadableDocumentCostsOnlyItsRow)
{
    struct Fault
    {
        const char *number;
        std::function<void(Json &)> change;
    };
    const std::vector<Fault> faults{
        {"2", [](Json &d) { d["customer"] = nullptr; }},
        {"4", [](Json &d) { d["modell"] = nullptr; }},
        {"5", [](Json &d) { d["group"] = nullptr; }},
    };
    storeJob(plainJob(u"1"_s));
    std::map<QString, QString> unreadableIds; // number → id
    for (const Fault &fault : faults)
        unreadableIds[QString::fromUtf8(fault.number)] = storeJob(plainJob(QString::fromUtf8(fault.number)),
                                                                  fault.change);
    // Job 3 is stored last on purpose: newest first would list 3, 5, 4, 2, 1, so the order
    // expected below can only come from the numbers.
    storeJob(plainJob(u"3"_s));

    AppwriteJobRepository repository(scope());
    const auto [total, jobs] = await(repository.queryJobs({}, false));
    // The total includes the damaged documents: two readable jobs and three unreadable ones.
    EXPECT_EQ(total, 5);
    ASSERT_EQ(jobs.size(), 5);
    QStringList numbers;
    for (const Job &job : jobs) {
        numbers << job.number;
        const auto unreadable = unreadableIds.find(job.number);
        if (unreadable == unreadableIds.end()) {
            EXPECT_FALSE(job.unreadable.has_value()) << job.number.toStdString();
            EXPECT_EQ(job.modell, u"F12"_s);
            continue;
        }
        ASSERT_TRUE(job.unreadable.has_value()) << job.number.toStdString();
        EXPECT_FALSE(job.unreadable->isEmpty());
        EXPECT_EQ(job.id, unreadable->second);
        EXPECT_TRUE(logText().contains(job.id)) << "the unreadable document is logged";
    }
    EXPECT_EQ(numbers, (QStringList{u"5"_s, u"4"_s, u"3"_s, u"2"_s, u"1"_s}));
}

// The export cannot write an unreadable job truthfully: it would be a row of blanks and zeros that an import
// takes for the job. It names the jobs instead and writes no file.
TEST_F(UnreadableJobTest, TheExportNamesUnreadableJobsAndWritesNothing)
{
    AppwriteJobRepository repository(scope());
    storeJob(plainJob(u"1"_s));
    EXPECT_EQ(await(repository.generateCsvRows()).size(), 2) << "the heading and the one job";
    storeJob(plainJob(u"2"_s), [](Json &d) { d["customer"] = nullptr; });
    storeJob(plainJob(u"3"_s), [](Json &d) { d["modell"] = nullptr; });
    try {
        await(repository.generateCsvRows());
        ADD_FAILURE() << "an export with unreadable jobs was made";
    } catch (const UserMessage &message) {
        // The numbers run from the highest down, and the readable job 1 is not named.
        EXPECT_EQ(message.message(), u"Die Aufträge 3, 2 sind nicht lesbar"_s);
    }
}

} // namespace
} // namespace corvalind
