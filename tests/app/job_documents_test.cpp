// The job editor's documents as the application makes them: laid out into the Downloads folder and opened over
// the editor page, or, when the desktop has no program for them, named in a notice with "Ordner öffnen".

#include "app/routes/job_documents.h"
#include "components/document_opener.h"
#include "core/utils/app_paths.h"
#include "support/await_task.h"
#include "support/job_samples.h"
#include "support/recording_launcher.h"
#include "widgets/notification_bar.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace corvalind::testing {
namespace {

using namespace Qt::StringLiterals;

class JobDocumentsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        page.resize(700, 600);
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
        opener->setPage(&page);
        store.storeName = u"Werkstatt Lindenhof"_s;
        store.street = u"Lindenstraße 4"_s;
        store.plz = u"10115"_s;
        store.city = u"Berlin"_s;
        device.group = u"Smartphone"_s;
        device.manufacturer = u"Apple"_s;
        device.modell = u"iPhone 13"_s;
    }

    QList<NotificationBar *> shownBars() const
    {
        QList<NotificationBar *> shown;
        for (NotificationBar *bar : page.findChildren<NotificationBar *>())
            if (bar->isShowing())
                shown << bar;
        return shown;
    }

    static bool isPdf(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) && file.read(5).startsWith("%PDF");
    }

    ScopedAppPaths paths;
    QWidget page;
    std::shared_ptr<RecordingLauncher> launcher = std::make_shared<RecordingLauncher>();
    std::shared_ptr<DocumentOpener> opener = std::make_shared<DocumentOpener>(launcher);
    AppJobDocuments documents{opener};
    Store store;
    Job job = fullJob();
    Customer customer = someCustomer();
    Device device;
};

TEST_F(JobDocumentsTest, SheetsAreWrittenIntoDownloadsAndOpened)
{
    const std::optional<QString> sheet = await(
        documents.jobSheet({.job = job, .customer = customer, .device = device, .store = store}));
    Kva kva;
    kva.kvaPrice = 149.0;
    kva.kvaDescription = u"Display tauschen"_s;
    const std::optional<QString> estimate = await(
        documents.estimateSheet({.kva = kva, .job = job, .customer = customer, .store = store}));
    for (const std::optional<QString> &path : {sheet, estimate}) {
        ASSERT_TRUE(path.has_value());
        EXPECT_EQ(QFileInfo(*path).absolutePath(), QFileInfo(AppPaths::downloads()).absoluteFilePath());
        EXPECT_TRUE(isPdf(*path));
        documents.open(*path);
    }
    EXPECT_EQ(QFileInfo(*sheet).fileName(), u"Auftrag_"_s + job.number + u".pdf"_s);
    EXPECT_EQ(QFileInfo(*estimate).fileName(), u"Kostenvoranschlag_"_s + job.number + u".pdf"_s);
    EXPECT_EQ(launcher->opened, (QStringList{*sheet, *estimate}));
    EXPECT_TRUE(shownBars().isEmpty());
}

// A shop's letter paper: its name and address in a band at the top, as a shop would design one.
QByteArray letterPaper()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setResolution(72);
    QPainter painter(&writer);
    painter.fillRect(QRectF(0, 0, 595, 70), QColor(0x1f, 0x4e, 0x79));
    painter.setPen(Qt::white);
    painter.setFont(QFont(u"DejaVu Sans"_s, 18, QFont::Bold));
    painter.drawText(QRectF(30, 10, 540, 30), Qt::AlignLeft | Qt::AlignVCenter, u"Werkstatt Lindenhof"_s);
    painter.setFont(QFont(u"DejaVu Sans"_s, 9));
    painter.drawText(QRectF(30, 40, 540, 20), Qt::AlignLeft | Qt::AlignVCenter,
                     u"Lindenstraße 4 · 10115 Berlin · Telefon 030 123456"_s);
    painter.end();
    return bytes;
}

// The sheets on the shop's letter paper, as the clerk hands them over; with CORVALIND_SHOTS_DIR set they are
// also copied there to be looked at (pdftoppm).
TEST_F(JobDocumentsTest, SheetsOnTheShopsLetterPaper)
{
    const QByteArray letter = letterPaper();
    const std::optional<QString> plain = await(
        documents.jobSheet({.job = job, .customer = customer, .device = device, .store = store}));
    ASSERT_TRUE(plain.has_value());
    const qint64 plainSize = QFileInfo(*plain).size();
    const std::optional<QString> sheet = await(documents.jobSheet({.job = job,
                                                                   .customer = customer,
                                                                   .device = device,
                                                                   .withLetterPaper = true,
                                                                   .letterPaper = letter,
                                                                   .store = store}));
    ASSERT_TRUE(sheet.has_value());
    EXPECT_GT(QFileInfo(*sheet).size(), plainSize) << "the letter paper is drawn behind the sheet";
    Kva kva;
    kva.kvaPrice = 149.0;
    kva.kvaDescription = u"Display tauschen, Original-Ersatzteil"_s;
    const std::optional<QString> estimate = await(documents.estimateSheet({.kva = kva,
                                                                           .job = job,
                                                                           .customer = customer,
                                                                           .store = store,
                                                                           .withLetterPaper = true,
                                                                           .letterPaper = letter}));
    ASSERT_TRUE(estimate.has_value());
    const QString folder = qEnvironmentVariable("CORVALIND_SHOTS_DIR");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        for (const QString &path : {*sheet, *estimate}) {
            QFile::remove(folder + u'/' + QFileInfo(path).fileName());
            EXPECT_TRUE(QFile::copy(path, folder + u'/' + QFileInfo(path).fileName()));
        }
    }
}

TEST_F(JobDocumentsTest, ASheetWithoutAViewerIsNamedOnThePageAndItsFolderShown)
{
    launcher->opens = false;
    const std::optional<QString> sheet = await(
        documents.jobSheet({.job = job, .customer = customer, .device = device, .store = store}));
    ASSERT_TRUE(sheet.has_value());
    documents.open(*sheet);

    ASSERT_EQ(launcher->opened, QStringList{*sheet}) << "the desktop was asked first";
    const QList<NotificationBar *> bars = shownBars();
    ASSERT_EQ(bars.size(), 1);
    EXPECT_EQ(bars.first()->host(), &page);
    EXPECT_TRUE(bars.first()->message().contains(QDir::toNativeSeparators(*sheet))) << "where the file was saved";
    QPushButton *folder = bars.first()->actionButton();
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->text(), u"Ordner öffnen"_s);
    QTest::mouseClick(folder, Qt::LeftButton);
    EXPECT_EQ(launcher->revealed, QStringList{*sheet});
    EXPECT_TRUE(isPdf(*sheet)) << "the file stays where the notice said";
}

} // namespace
} // namespace corvalind::testing
