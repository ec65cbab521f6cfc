// The m_job editor's m_documents as the application makes them: laid out into the Downloads folder and opened over
// the editor m_page, or, when the desktop has no program for them, named in a notice with "Ordner öffnen".

#include "app/routes/job_documents.h"
#include "components/document_opener.h"
#include "core/utils/app_paths.h"
#include "support/await_task.h"
#include "support/drawn_pdf.h"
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

// Gives each test a visible page, a launcher that records requests instead of starting programs,
// and documents wired to both through the opener.
class JobDocumentsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_page.resize(700, 600);
        m_page.show();
        // A fatal failure in SetUp keeps the test body from running, so no test works on a window
        // that never appeared.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_page));
        // The opener needs the page before a document is opened, because its notice is shown
        // there.
        m_opener->setPage(&m_page);
        m_store.storeName = u"Werkstatt Lindenhof"_s;
        m_store.street = u"Lindenstraße 4"_s;
        m_store.plz = u"10115"_s;
        m_store.city = u"Berlin"_s;
        m_device.group = u"Smartphone"_s;
        m_device.manufacturer = u"Apple"_s;
        m_device.modell = u"iPhone 13"_s;
    }

    // Bars that exist under the page but are not showing are left out, so an empty list means that
    // no notice is visible.
    QList<NotificationBar *> shownBars() const
    {
        QList<NotificationBar *> shown;
        for (NotificationBar *bar : m_page.findChildren<NotificationBar *>())
            if (bar->isShowing())
                shown << bar;
        return shown;
    }

    // Reads at most five bytes and checks the PDF signature at the start. A missing or shorter
    // file gives false.
    static bool isPdf(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) && file.read(5).startsWith("%PDF");
    }

    ScopedAppPaths m_paths;
    // Declared before the opener, so the page is still there when the opener is destroyed.
    QWidget m_page;
    // Shared with the opener: a test sets here whether opening succeeds and reads back which paths
    // were asked for.
    std::shared_ptr<RecordingLauncher> m_launcher = std::make_shared<RecordingLauncher>();
    std::shared_ptr<DocumentOpener> m_opener = std::make_shared<DocumentOpener>(m_launcher);
    AppJobDocuments m_documents{m_opener};
    Store m_store;
    Job m_job = fullJob();
    Customer m_customer = someCustomer();
    Device m_device;
};

TEST_F(JobDocumentsTest, SheetsAreWrittenIntoDownloadsAndOpened)
{
    const std::optional<QString> sheet = await(
        m_documents.jobSheet({.job = m_job, .customer = m_customer, .device = m_device, .store = m_store}));
    Kva kva;
    kva.kvaPrice = 149.0;
    kva.kvaDescription = u"Display tauschen"_s;
    const std::optional<QString> estimate = await(
        m_documents.estimateSheet({.kva = kva, .job = m_job, .customer = m_customer, .store = m_store}));
    // Opening happens inside the loop, so the launcher must have recorded the sheet first and the
    // estimate second, as checked below.
    for (const std::optional<QString> &path : {sheet, estimate}) {
        ASSERT_TRUE(path.has_value());
        // Both sides are made absolute, so the comparison does not depend on how the Downloads
        // path is written.
        EXPECT_EQ(QFileInfo(*path).absolutePath(), QFileInfo(AppPaths::downloads()).absoluteFilePath());
        EXPECT_TRUE(isPdf(*path));
        m_documents.open(*path);
    }
    EXPECT_EQ(QFileInfo(*sheet).fileName(), u"Auftrag_"_s + m_job.number + u".pdf"_s);
    EXPECT_EQ(QFileInfo(*estimate).fileName(), u"Kostenvoranschlag_"_s + m_job.number + u".pdf"_s);
    EXPECT_EQ(m_launcher->opened, (QStringList{*sheet, *estimate}));
    // When the launcher takes the file, no notice may appear; the notice is only for a desktop
    // without a viewer.
    EXPECT_TRUE(shownBars().isEmpty());
}

// A shop's letter paper: its name and address in a band at the top, as a shop would design one.
QByteArray letterPaper()
{
    // The band is 595 wide, the width of A4 in points, so it runs from edge to edge. Both lines of
    // text stay inside its height of 70: the lower one ends at 40 + 20 = 60.
    return drawnA4Pdf([](QPainter &painter) {
        painter.fillRect(QRectF(0, 0, 595, 70), QColor(0x1f, 0x4e, 0x79));
        painter.setPen(Qt::white);
        painter.setFont(QFont(u"DejaVu Sans"_s, 18, QFont::Bold));
        painter.drawText(QRectF(30, 10, 540, 30), Qt::AlignLeft | Qt::AlignVCenter, u"Werkstatt Lindenhof"_s);
        painter.setFont(QFont(u"DejaVu Sans"_s, 9));
        painter.drawText(QRectF(30, 40, 540, 20), Qt::AlignLeft | Qt::AlignVCenter,
                         u"Lindenstraße 4 · 10115 Berlin · Telefon 030 123456"_s);
    });
}

// The sheets on the shop's letter paper, as the clerk hands them over; with CORVALIND_SHOTS_DIR set they are
// also copied there to be looked at (pdftoppm).
TEST_F(JobDocumentsTest, SheetsOnTheShopsLetterPaper)
{
    const QByteArray letter = letterPaper();
    const std::optional<QString> plain = await(
        m_documents.jobSheet({.job = m_job, .customer = m_customer, .device = m_device, .store = m_store}));
    ASSERT_TRUE(plain.has_value());
    // The size is taken before the second sheet is made. Both are named after the same job number,
    // so the later file may take the place of this one.
    const qint64 plainSize = QFileInfo(*plain).size();
    // The same inputs as the plain sheet plus the letter paper, so a larger file can be put down
    // to the paper alone.
    const std::optional<QString> sheet = await(m_documents.jobSheet({.job = m_job,
                                                                     .customer = m_customer,
                                                                     .device = m_device,
                                                                     .withLetterPaper = true,
                                                                     .letterPaper = letter,
                                                                     .store = m_store}));
    ASSERT_TRUE(sheet.has_value());
    EXPECT_GT(QFileInfo(*sheet).size(), plainSize) << "the letter paper is drawn behind the sheet";
    Kva kva;
    kva.kvaPrice = 149.0;
    kva.kvaDescription = u"Display tauschen, Original-Ersatzteil"_s;
    const std::optional<QString> estimate = await(m_documents.estimateSheet({.kva = kva,
                                                                             .job = m_job,
                                                                             .customer = m_customer,
                                                                             .store = m_store,
                                                                             .withLetterPaper = true,
                                                                             .letterPaper = letter}));
    ASSERT_TRUE(estimate.has_value());
    // An unset variable reads as an empty string, so an ordinary run copies nothing.
    const QString folder = qEnvironmentVariable("CORVALIND_SHOTS_DIR");
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
        for (const QString &path : {*sheet, *estimate}) {
            // QFile::copy does not overwrite an existing file, so a copy from an earlier run is
            // removed first. If there is none, the failed removal does no harm.
            QFile::remove(folder + u'/' + QFileInfo(path).fileName());
            EXPECT_TRUE(QFile::copy(path, folder + u'/' + QFileInfo(path).fileName()));
        }
    }
}

TEST_F(JobDocumentsTest, ASheetWithoutAViewerIsNamedOnThePageAndItsFolderShown)
{
    // Makes the launcher report that it could not open the file; it still records the request.
    // This has to be set before the document is opened.
    m_launcher->opens = false;
    const std::optional<QString> sheet = await(
        m_documents.jobSheet({.job = m_job, .customer = m_customer, .device = m_device, .store = m_store}));
    ASSERT_TRUE(sheet.has_value());
    m_documents.open(*sheet);

    ASSERT_EQ(m_launcher->opened, QStringList{*sheet}) << "the desktop was asked first";
    // Read straight after the open call without waiting, so the notice has to be up by the time
    // that call returns.
    const QList<NotificationBar *> bars = shownBars();
    ASSERT_EQ(bars.size(), 1);
    EXPECT_EQ(bars.first()->host(), &m_page);
    // The notice writes the path with the platform's separators, so the expected path is converted
    // the same way.
    EXPECT_TRUE(bars.first()->message().contains(QDir::toNativeSeparators(*sheet))) << "where the file was saved";
    QPushButton *folder = bars.first()->actionButton();
    ASSERT_NE(folder, nullptr);
    EXPECT_EQ(folder->text(), u"Ordner öffnen"_s);
    // The click goes through the notice's button to the launcher, which must be asked to reveal
    // the same path it was asked to open.
    QTest::mouseClick(folder, Qt::LeftButton);
    EXPECT_EQ(m_launcher->revealed, QStringList{*sheet});
    EXPECT_TRUE(isPdf(*sheet)) << "the file stays where the notice said";
}

} // namespace
} // namespace corvalind::testing
