// The letter paper and logo page against the local server: a letter paper picked and saved on the page is what the
// next job sheet prints on (and the one after a replacement, the new one), removing a file writes "" and deletes it,
// and a save that fails leaves the store naming files that still exist.
#include "appwrite/storage.h"
#include "components/custom_text_field.h"
#include "features/settings/screens/letter_logo/letter_logo_screen.h"
#include "pdf_api/letter_paper.h"
#include "pdf_api/pdf_api.h"
#include "pdf_inspection.h"
#include "repositories/store_repository/store_ids.h"
#include "server/server_app.h"
#include "settings/settings_fixture.h"
#include "support/await_task.h"
#include "support/drawn_pdf.h"
#include "support/wait_until.h"

#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

// An A4 letter paper with a black bar across the top or across the bottom, where letter heads and footers go.
QByteArray letterPaperWithBar(bool top)
{
    return drawnA4Pdf([top](QPainter &painter) {
        const QRect page = painter.viewport();
        painter.fillRect(QRect(0, top ? 20 : page.height() - 60, page.width(), 40), Qt::black);
    });
}

// Page 1 of a PDF: how much of the top band and of the bottom band is dark.
std::pair<int, int> darkBands(const QByteArray &pdf)
{
    const QImage image = pdf::renderFirstPage(pdf, 1.0);
    int top = 0;
    int bottom = 0;
    for (int x = 0; x < image.width(); x += 4) {
        top += qGray(image.pixel(x, 40)) < 100 ? 1 : 0;
        bottom += qGray(image.pixel(x, image.height() - 40)) < 100 ? 1 : 0;
    }
    return {top, bottom};
}

class LetterLogoPageTest : public SettingsPageTest
{
protected:
    void SetUp() override
    {
        SettingsPageTest::SetUp();
        m_pickFile = [this](QWidget *, QString) { return m_nextPick; };
    }

    QString fileWith(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // Opens the page and waits until the stored files are loaded.
    QWidget *openPage()
    {
        QWidget *page = openEntry(u"Briefpapier / Logo"_s);
        EXPECT_TRUE(
            waitUntil([&] { return !page->findChild<QLabel *>(u"letterFrame"_s)->accessibleDescription().isEmpty(); }));
        return page;
    }

    void pick(QWidget *page, const QString &block, const QString &path)
    {
        m_nextPick = path;
        QTest::mouseClick(page->findChild<QWidget *>(block), Qt::LeftButton, {}, QPoint(10, 10));
    }

    // The job sheet as the job editor prints it, on the letter paper the store names now.
    QByteArray nextJobSheet()
    {
        AppwriteStoreRepository stores(scope());
        const Store store = *await(stores.getCurrentStore());
        const std::optional<QByteArray> paper = await(stores.getLetterPaper(store.pdfLetter));
        Job job;
        job.number = u"120777"_s;
        Customer customer;
        customer.firstName = u"Jana"_s;
        customer.lastName = u"Krüger"_s;
        const pdf::JobSheetInput input{.job = job,
                                       .customer = customer,
                                       .device = std::nullopt,
                                       .letterPaper = {.draw = true, .pdf = paper},
                                       .store = store,
                                       .createdImageBytes = std::nullopt,
                                       .finishedImageBytes = std::nullopt,
                                       .loaner = std::nullopt};
        return pdf::PDFApi::buildJobSheet(input).toPdf();
    }

    QTemporaryDir m_folder;
    std::optional<QString> m_nextPick;
};

TEST_F(LetterLogoPageTest, ALetterPaperSavedOnThePageIsWhatTheNextJobSheetPrintsOn)
{
    QWidget *page = openPage();
    EXPECT_EQ(page->findChild<QLabel *>(u"letterFrame"_s)->accessibleDescription(), u"Keine Datei"_s);
    const QByteArray headed = letterPaperWithBar(true);
    pick(page, u"Briefpapier:"_s, fileWith(u"kopf.pdf"_s, headed));
    EXPECT_TRUE(
        waitUntil([&] { return page->findChild<QLabel *>(u"letterFrame"_s)->accessibleDescription() == u"Datei"_s; }));
    EXPECT_EQ(saveAndWait(page), u"Gespeichert: das Logo / Briefpapier wurde erfolgreich gespeichert"_s);

    const QByteArray first = nextJobSheet();
    EXPECT_TRUE(pdfText(first).contains(u"120777"_s)) << "the job sheet itself";
    const auto [firstTop, firstBottom] = darkBands(first);
    EXPECT_GT(firstTop, 100) << "the letter head is on the sheet";
    EXPECT_EQ(firstBottom, 0);

    // A replacement reaches the next sheet, not the cached paper of the first.
    const QString oldId = jsonString(readStore(), "pdfLetter");
    pick(page, u"Briefpapier:"_s, fileWith(u"fuss.pdf"_s, letterPaperWithBar(false)));
    EXPECT_EQ(saveAndWait(page), u"Gespeichert: das Logo / Briefpapier wurde erfolgreich gespeichert"_s);
    const auto [secondTop, secondBottom] = darkBands(nextJobSheet());
    EXPECT_EQ(secondTop, 0);
    EXPECT_GT(secondBottom, 100);
    EXPECT_FALSE(fileExists(store_ids::letterPaperBucket(), oldId)) << "the replaced paper is deleted";
}

TEST_F(LetterLogoPageTest, ASaveThatFailsLeavesTheStoreNamingFilesThatExist)
{
    const QString oldId = storeFile(store_ids::letterPaperBucket(), u"letterPaper_alt"_s, letterPaperWithBar(true));
    writeStore({{"pdfLetter", oldId.toStdString()}});
    QWidget *page = openPage();
    pick(page, u"Briefpapier:"_s, fileWith(u"neu.pdf"_s, letterPaperWithBar(false)));
    server().backend().databases().failNextWrite(store_ids::storesCollection().toStdString());
    EXPECT_TRUE(saveAndWait(page).startsWith(u"Fehler: beim Speichern des Logos / Briefpapiers"_s));
    EXPECT_EQ(jsonString(readStore(), "pdfLetter"), oldId);
    EXPECT_TRUE(fileExists(store_ids::letterPaperBucket(), oldId)) << "the store still names the old paper";

    // The picked paper stays picked: the next press saves it.
    EXPECT_EQ(saveAndWait(page), u"Gespeichert: das Logo / Briefpapier wurde erfolgreich gespeichert"_s);
    EXPECT_NE(jsonString(readStore(), "pdfLetter"), oldId);
    EXPECT_FALSE(fileExists(store_ids::letterPaperBucket(), oldId));
}

TEST_F(LetterLogoPageTest, AStoredFileThatCannotBeReadIsNamedAndThePageStaysUsable)
{
    writeStore({{"pdfLetter", "gibt-es-nicht"}});
    QWidget *page = nullptr;
    const QStringList notices = noticesAfter([&] { page = openEntry(u"Briefpapier / Logo"_s); }, 1);
    EXPECT_EQ(notices, QStringList{u"Fehler: Briefpapier / Logo konnte nicht geladen werden"_s});
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->findChild<QLabel *>(u"letterFrame"_s)->accessibleDescription(), u"Keine Datei"_s);

    pick(page, u"Briefpapier:"_s, fileWith(u"neu.pdf"_s, letterPaperWithBar(true)));
    EXPECT_EQ(saveAndWait(page), u"Gespeichert: das Logo / Briefpapier wurde erfolgreich gespeichert"_s);
    const QString stored = jsonString(readStore(), "pdfLetter");
    EXPECT_NE(stored, u"gibt-es-nicht"_s);
    EXPECT_TRUE(fileExists(store_ids::letterPaperBucket(), stored));
}

TEST_F(LetterLogoPageTest, DeletingDropsAPickOrRemovesTheStoredLogo)
{
    const QString logoId = storeFile(store_ids::logoBucket(), u"logo_alt"_s, pngBytes(Qt::red));
    writeStore({{"logo", logoId.toStdString()}});
    QWidget *page = openPage();
    auto *frame = page->findChild<QLabel *>(u"logoFrame"_s);
    EXPECT_TRUE(waitUntil([&] { return frame->accessibleDescription() == u"Datei"_s; }));
    auto *remove = page->findChild<QToolButton *>(u"Logo löschen"_s);

    // A picked logo, then deleted: the stored one shows again and is kept, so nothing is left to save.
    auto *save = page->findChild<QWidget *>(u"settingsSave"_s);
    pick(page, u"Logo:"_s, fileWith(u"neu.png"_s, pngBytes(Qt::green)));
    EXPECT_TRUE(waitUntil([save] { return save->isEnabled(); }));
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([save] { return !save->isEnabled(); }));
    EXPECT_EQ(jsonString(readStore(), "logo"), logoId);
    EXPECT_TRUE(fileExists(store_ids::logoBucket(), logoId));

    // Deleted without a pick: the frame empties, and saving removes the stored logo.
    QTest::mouseClick(remove, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return frame->accessibleDescription() == u"Keine Datei"_s; }));
    EXPECT_EQ(saveAndWait(page), u"Gespeichert: das Logo / Briefpapier wurde erfolgreich gespeichert"_s);
    EXPECT_EQ(readStore()["logo"], "");
    EXPECT_FALSE(fileExists(store_ids::logoBucket(), logoId));
}

} // namespace
