#include "support/catalogue_fixture.h"

#include "appwrite/databases.h"
#include "corvalind/backend_ids.h"
#include "features/csv_import/screens/csv_import_screen.h"
#include "repositories/condition_repository/models/condition.h"
#include "repositories/file_handling_repository/appwrite_file_handling_repository.h"
#include "support/qt_printers.h"
#include "support/screen_probes.h"

#include <QComboBox>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace corvalind {
namespace {

using namespace std::chrono_literals;
using testing::await;
using testing::CatalogueTest;
using testing::waitUntil;

constexpr const char *kConditions = backend_ids::collection::kConditions;

class CsvImportWizardTest : public CatalogueTest
{
protected:
    void SetUp() override
    {
        CatalogueTest::SetUp();
        m_bloc = std::make_shared<CsvImportBloc>(CsvImportRequest{u"conditions"_s, QString::fromLatin1(kConditions),
                                                                  u"Zustand"_s, u"Zustände"_s, Condition::csvFields()},
                                                 std::make_shared<AppwriteFileHandlingRepository>(
                                                     scope(), AppwriteFileHandlingRepository::Polling{20ms, 500}));
    }
    void TearDown() override
    {
        m_bloc->close();
        CatalogueTest::TearDown();
    }

    QString file(const char *name, const QByteArray &bytes)
    {
        const QString path = m_folder.filePath(QString::fromLatin1(name));
        QFile out(path);
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        return path;
    }

    bool settlesOn(CsvImportStatus status)
    {
        return waitUntil([&] { return m_bloc->isIdle() && m_bloc->state().status == status; }, 15000);
    }

    QStringList storedNames()
    {
        appwrite::Databases databases(client());
        const appwrite::DocumentList list = await(
            databases.listDocuments(shop().databaseId, QString::fromLatin1(kConditions), {}));
        QStringList names;
        for (const Json &document : list.documents)
            names << jsonString(document, "name");
        names.sort();
        return names;
    }

    QTemporaryDir m_folder;
    std::shared_ptr<CsvImportBloc> m_bloc;
};

TEST_F(CsvImportWizardTest, ReadsTheFileAndKeepsColumnsThatStillFit)
{
    m_bloc->add(csv_import::SelectedFile{
        file("zustaende.csv",
             QString::fromUtf8("Index;Bezeichnung;ID\r\n1;Gebrauchsspuren;\r\n2;Wie neu;\r\n").toLatin1())});
    ASSERT_TRUE(settlesOn(CsvImportStatus::loaded));
    EXPECT_EQ(m_bloc->state().columns, (QStringList{u"Index"_s, u"Bezeichnung"_s, u"ID"_s}));
    EXPECT_EQ(m_bloc->state().rows.size(), 2);
    EXPECT_EQ(m_bloc->state().encoding, u"UTF-8"_s);

    // A file of two columns: the id's preset column 2 lies beyond it, the others stay.
    m_bloc->add(
        csv_import::SelectedFile{file("kurz.csv", QString::fromUtf8("Nr,Name\n1,Kratzer größer\n").toLatin1())});
    ASSERT_TRUE(settlesOn(CsvImportStatus::loaded));
    EXPECT_EQ(m_bloc->state().encoding, u"ISO-8859-1"_s);
    EXPECT_EQ(m_bloc->state().rows, (QList<QStringList>{{u"1"_s, u"Kratzer größer"_s}}));
    const QList<CsvImportAttribute> &attributes = m_bloc->state().attributes;
    EXPECT_EQ(attributes[0].dataColumn, 0);
    EXPECT_EQ(attributes[1].dataColumn, 1);
    EXPECT_EQ(attributes[2].dataColumn, std::nullopt);

    // A broken file: the message says why, and the file read before stays.
    m_bloc->add(csv_import::SelectedFile{file("kaputt.csv", "a;b\r\n\"offen;2\r\n")});
    ASSERT_TRUE(settlesOn(CsvImportStatus::error));
    EXPECT_EQ(m_bloc->state().message,
              u"Fehler beim Verarbeiten der Datei Ein Anführungszeichen in Zeile 2 wird nicht geschlossen."_s);
    EXPECT_TRUE(m_bloc->state().filePath->endsWith(u"kurz.csv"_s));
    EXPECT_EQ(m_bloc->state().rows.size(), 1);
}

TEST_F(CsvImportWizardTest, AMissingRequiredColumnKeepsTheFileAndTheNextTryImports)
{
    m_bloc->add(csv_import::SelectedFile{file("z.csv", "Index;Bezeichnung;ID\n1;Kratzer;\n2;Delle;\n")});
    ASSERT_TRUE(settlesOn(CsvImportStatus::loaded));
    m_bloc->add(csv_import::ChangeSelectedColumn{.attributeIndex = 1, .dataColumn = std::nullopt});
    m_bloc->add(csv_import::UploadCsvFile{});
    ASSERT_TRUE(settlesOn(CsvImportStatus::error));
    EXPECT_EQ(m_bloc->state().message,
              u"Fehler beim Importieren der Datei (Pflichtfeld Bezeichnung nicht zugeordnet)"_s);
    EXPECT_TRUE(storedNames().isEmpty());

    m_bloc->add(csv_import::ChangeSelectedColumn{.attributeIndex = 1, .dataColumn = 1});
    m_bloc->add(csv_import::UploadCsvFile{});
    ASSERT_TRUE(settlesOn(CsvImportStatus::success));
    EXPECT_EQ(m_bloc->state().message, u"die CSV-Datei wurde erfolgreich importiert (2 Zeilen)"_s);
    EXPECT_EQ(storedNames(), (QStringList{u"Delle"_s, u"Kratzer"_s}));
}

TEST_F(CsvImportWizardTest, OverwriteAsksOnceMoreWithTheNumberOfRecordsThatGo)
{
    m_bloc->add(csv_import::SelectedFile{file("alt.csv", "Index;Bezeichnung;ID\n1;A;\n2;B;\n3;C;\n")});
    m_bloc->add(csv_import::UploadCsvFile{});
    ASSERT_TRUE(settlesOn(CsvImportStatus::success));

    m_bloc->add(csv_import::SelectedFile{file("neu.csv", "Index;Bezeichnung;ID\n1;Neu;\n")});
    m_bloc->add(csv_import::SetWipe{.wipe = true});
    m_bloc->add(csv_import::UploadCsvFile{});
    ASSERT_TRUE(settlesOn(CsvImportStatus::confirmWipe));
    EXPECT_EQ(m_bloc->state().existingCount, 3);
    EXPECT_EQ(m_bloc->state().message,
              u"Alle 3 bestehenden Einträge (Zustände) werden gelöscht und durch die 1 Zeile der CSV-Datei ersetzt. "
              u"Dies kann nicht rückgängig gemacht werden."_s);

    m_bloc->add(csv_import::CancelWipe{});
    ASSERT_TRUE(settlesOn(CsvImportStatus::loaded));
    EXPECT_EQ(storedNames(), (QStringList{u"A"_s, u"B"_s, u"C"_s}));

    m_bloc->add(csv_import::UploadCsvFile{.wipeConfirmed = true});
    ASSERT_TRUE(settlesOn(CsvImportStatus::success));
    EXPECT_EQ(storedNames(), (QStringList{u"Neu"_s}));
}

TEST_F(CsvImportWizardTest, ThePageShowsTheAssignmentAndPreviewAndImportsOnItsButton)
{
    const QString path = file("z.csv", "Nr;Name;ID\n007;Kratzer;\n2;Delle;\n");
    CsvImportScreen screen(m_bloc, {.pickFile = [path](QWidget *) { return path; }});
    screen.resize(1000, 900);
    screen.show();
    QTest::mouseClick(screen.findChild<QWidget *>(u"csvFileButton"_s), Qt::LeftButton);
    ASSERT_TRUE(settlesOn(CsvImportStatus::loaded));

    const QList<QComboBox *> choosers = screen.findChildren<QComboBox *>();
    ASSERT_EQ(choosers.size(), 3);
    EXPECT_EQ(choosers[1]->currentText(), u"Name"_s);
    EXPECT_EQ(choosers[1]->count(), 4); // three columns and "Keine Daten"
    const auto *preview = screen.findChild<QTableWidget *>(u"csvPreview"_s);
    ASSERT_EQ(preview->rowCount(), 2);
    EXPECT_EQ(preview->item(0, 0)->text(), u"007"_s);

    // Assigning "Keine Daten" empties that preview column.
    choosers[1]->setCurrentIndex(3);
    Q_EMIT choosers[1]->activated(3);
    ASSERT_TRUE(waitUntil([&] { return !m_bloc->state().attributes[1].dataColumn; }));
    EXPECT_EQ(preview->item(0, 1)->text(), QString());
    choosers[1]->setCurrentIndex(1);
    Q_EMIT choosers[1]->activated(1);

    QTest::mouseClick(screen.findChild<QPushButton *>(u"csvImportButton"_s), Qt::LeftButton);
    ASSERT_TRUE(settlesOn(CsvImportStatus::success));
    EXPECT_TRUE(waitUntil([&] {
        return testing::noticeTexts(&screen).join(u" "_s).contains(u"erfolgreich importiert (2 Zeilen)"_s);
    })) << testing::noticeTexts(&screen).join(u" | "_s).toStdString();
    EXPECT_EQ(storedNames(), (QStringList{u"Delle"_s, u"Kratzer"_s}));
}

} // namespace
} // namespace corvalind
