// The editor's documents, the customer's notification and the job's invoices.

#include "add_job_fixture.h"

#include "repositories/store_repository/store_ids.h"

namespace corvalind::testing {
namespace {

using namespace Qt::StringLiterals;

class AddJobDocumentsTest : public AddJobTest
{
protected:
    // A stored job in `status`, opened in the editor.
    std::shared_ptr<AddJobBloc> jobIn(const Status &status)
    {
        const Job stored = storeJob(draftJob());
        // The status is written straight into the stored job before the editor opens it, so no
        // editor event, and no entry such an event might add, takes part in reaching it.
        patchJob(stored.id, Json{{"statusID", status.id.toStdString()}});
        return openStored(stored);
    }

    static qsizetype entriesSaying(const QList<JobHistorie> &entries, const QString &text)
    {
        // Counts exact matches instead of asking whether one exists, because the same text may
        // already be in the history before a test begins.
        return std::count_if(entries.cbegin(), entries.cend(),
                             [&](const JobHistorie &entry) { return entry.message == text; });
    }
};

TEST_F(AddJobDocumentsTest, NotificationPicksTheMailAndStoresItsEntryAtOnce)
{
    struct Case
    {
        const char *what;
        // A function, so the fixture's status is read when the case runs and not when the table is
        // built.
        std::function<Status()> status;
        std::optional<std::pair<QString, QString>> tracking;
        QString mail;
        QString entry;
    };
    const Case cases[] = {
        {"Kostenvoranschlag", [this] { return kvaAsked; }, std::nullopt, u"kva"_s,
         u"Der Kunde wurde über den Status \"KVA angefragt\" benachrichtigt"_s},
        {"Annahme", [this] { return first; }, std::nullopt, u"job"_s,
         u"Der Kunde wurde über den Status \"Angenommen\" benachrichtigt"_s},
        {"Status", [this] { return inRepair; }, std::nullopt, u"status In Reparatur"_s,
         u"Der Kunde wurde über den Status \"In Reparatur\" benachrichtigt"_s},
        {"Versand", [this] { return shipped; }, std::pair(u"JJD0004"_s, u"DHL"_s), u"status Versendet"_s,
         u"Der Kunde wurde über den Status \"Versendet\" benachrichtigt\nTrackingnummer: JJD0004\n"
         u"Dienstleister: DHL"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto editor = jobIn(c.status());
        // Clears what was recorded while the job was created and opened; the comparison below
        // expects the list to hold exactly the one mail of this case.
        notifier->sent.clear();
        if (c.tracking) {
            // The tracking data is saved and settled before the customer is notified, because the
            // mail's history entry has to contain the number and the delivery service as extra
            // lines.
            editor->add(add_job::GotTrackingData{
                .trackingNumber = c.tracking->first, .deliveryService = c.tracking->second, .save = true});
            ASSERT_TRUE(settles(editor));
        }
        // The intake mail of the job's creation left an entry of its own already.
        const qsizetype before = entriesSaying(editor->state().jobHistorie, c.entry);
        editor->add(add_job::NotifyCustomer{.store = store, .workerName = user.lastName});
        ASSERT_TRUE(reaches(editor, AddJobStatus::emailSuccess));
        EXPECT_EQ(notifier->sent, QStringList{c.mail});
        // Stored with the job straight away, not only in the editor's list.
        const Job written = readJob(editor->state().job->id);
        EXPECT_EQ(entriesSaying(written.historie.value(), c.entry), before + 1);
        // The entry must have been added exactly once in both places: stored with the job and in
        // the list that the editor shows.
        EXPECT_EQ(entriesSaying(editor->state().jobHistorie, c.entry), before + 1);
        if (c.tracking) {
            EXPECT_EQ(editor->state().trackingNumber, c.tracking->first); // kept for the next mail
        }
    }
}

TEST_F(AddJobDocumentsTest, NotificationThatDidNotLeaveWritesNothing)
{
    auto editor = jobIn(inRepair);
    // The job already has history entries from its creation, so the test compares with this count
    // and not with zero.
    const qsizetype before = readJob(editor->state().job->id).historie->size();

    // Two ways of not sending are tried in turn: here the notifier reports that nothing left,
    // further down it fails outright. Both must end in an error and leave the history alone.
    notifier->sends = false; // no address
    editor->add(add_job::NotifyCustomer{.store = store, .workerName = user.lastName});
    ASSERT_TRUE(reaches(editor, AddJobStatus::error));
    EXPECT_TRUE(editor->state().messageOverride);
    EXPECT_EQ(editor->state().message,
              u"Fehler beim Versenden der Benachrichtigung: Für den Kunden ist keine E-Mail-Adresse hinterlegt"_s);

    notifier->sends = true;
    notifier->fails = true;
    editor->add(add_job::NotifyCustomer{.store = store, .workerName = user.lastName});
    ASSERT_TRUE(reaches(editor, AddJobStatus::error));
    EXPECT_EQ(readJob(editor->state().job->id).historie->size(), before);
    // The stored count also fits the editor's list, since the editor was opened from that job and
    // nothing was added to it since.
    EXPECT_EQ(editor->state().jobHistorie.size(), before);
}

TEST_F(AddJobDocumentsTest, DocumentsGetWhatTheyNeed)
{
    auto editor = jobIn(inRepair);
    JobHistorie unsaved = JobHistorie::empty();
    unsaved.message = u"noch nicht gespeichert"_s;
    // Added to the editor's list without saving the job, so this entry tells the shown history and
    // the stored one apart further down.
    editor->add(add_job::AddHistorie{.entry = unsaved});
    editor->add(add_job::GenerateJobPdf{.withLetterPaper = true});
    ASSERT_TRUE(settles(editor));
    ASSERT_EQ(documents->jobSheets.size(), 1u);
    // No signatures and a shop without letter paper: nothing to download, no background.
    EXPECT_FALSE(documents->jobSheets[0].createdSignature.has_value());
    EXPECT_FALSE(documents->jobSheets[0].finishedSignature.has_value());
    EXPECT_FALSE(documents->jobSheets[0].letterPaper.has_value());
    EXPECT_EQ(documents->jobSheets[0].device.id, device.id);
    EXPECT_EQ(editor->state().status, AddJobStatus::loaded);

    editor->add(add_job::GenerateHistoriePdf{.withLetterPaper = false});
    editor->add(add_job::GenerateJobLables{.fullSet = true});
    ASSERT_TRUE(settles(editor));
    ASSERT_EQ(documents->historySheets.size(), 1u);
    // The history document shows the stored entries, not the one added in the editor.
    EXPECT_EQ(documents->historySheets[0].job.historie, editor->state().job->historie);
    ASSERT_EQ(documents->labelRuns.size(), 1u);
    EXPECT_TRUE(documents->labelRuns[0].fullSet);
    // Three documents have been built by now, the job sheet, the history and the labels, but just
    // two count as opened.
    EXPECT_EQ(documents->opened.size(), 2);

    // Without a delivery note there is nothing to print; a failing builder is reported.
    editor->add(add_job::GenerateDeliveryNotePdf{.user = user});
    ASSERT_TRUE(reaches(editor, AddJobStatus::error));
    // Compares the fixed beginning alone; the reason follows in the brackets.
    EXPECT_TRUE(editor->state().message->startsWith(u"Fehler beim Erstellen der PDF ("_s));
    // From here on the builder itself fails, unlike the delivery note above, where the job had
    // nothing to print.
    documents->fails = true;
    editor->add(add_job::GenerateJobPdf{});
    ASSERT_TRUE(reaches(editor, AddJobStatus::error));
    EXPECT_TRUE(editor->state().messageOverride);
}

TEST_F(AddJobDocumentsTest, ADocumentThatWasNotWrittenIsSaidInsteadOfOpened)
{
    auto editor = jobIn(inRepair);
    // The builder neither fails nor leaves a file. The state holder has to notice this itself, or
    // it would try to open a document that does not exist.
    documents->writesNothing = true;
    editor->add(add_job::GenerateJobPdf{});
    ASSERT_TRUE(reaches(editor, AddJobStatus::error));
    EXPECT_TRUE(editor->state().messageOverride);
    EXPECT_EQ(editor->state().message,
              u"Fehler beim Erstellen der PDF (Das Dokument wurde nicht gespeichert und kann "
              u"nicht geöffnet werden)"_s);
    EXPECT_TRUE(documents->opened.isEmpty());
}

TEST_F(AddJobDocumentsTest, EveryLetterPaperDocumentGetsTheShopsLetterPaperWhenAskedFor)
{
    const QByteArray letter = pdfBytes(u"Werkstatt Lindenhof, Lindenstraße 4, 10115 Berlin"_s);
    const QString fileId = storeFile(store_ids::letterPaperBucket(), u"letterPaper"_s, letter);
    writeStore(Json{{"pdfLetter", fileId.toStdString()}});
    // The file id goes into the stored shop and into the fixture's copy before the editor is
    // opened, so both name the same letter paper.
    store.pdfLetter = fileId;
    auto editor = jobIn(inRepair);
    Kva kva;
    kva.kvaPrice = 80.0;
    for (const bool withLetter : {true, false}) {
        SCOPED_TRACE(withLetter ? "auf Briefpapier" : "ohne Briefpapier");
        documents->jobSheets.clear();
        documents->historySheets.clear();
        documents->estimateSheets.clear();
        editor->add(add_job::GenerateJobPdf{.withLetterPaper = withLetter});
        editor->add(add_job::GenerateHistoriePdf{.withLetterPaper = withLetter});
        // The estimate travels inside the event, so the job needs no saved one for this document.
        editor->add(add_job::GenerateKvaPdf{.kva = kva, .withLetterPaper = withLetter});
        ASSERT_TRUE(settles(editor));
        ASSERT_EQ(documents->jobSheets.size(), 1u);
        ASSERT_EQ(documents->historySheets.size(), 1u);
        ASSERT_EQ(documents->estimateSheets.size(), 1u);
        // With letter paper the builders must receive the very bytes of the stored file, not
        // merely its id; without it they get no value, even though the shop has one.
        const std::optional<QByteArray> expected = withLetter ? std::optional(letter) : std::nullopt;
        EXPECT_EQ(documents->jobSheets[0].letterPaper, expected);
        EXPECT_EQ(documents->historySheets[0].letterPaper, expected);
        EXPECT_EQ(documents->estimateSheets[0].letterPaper, expected);
        EXPECT_EQ(documents->jobSheets[0].withLetterPaper, withLetter);
        EXPECT_EQ(documents->estimateSheets[0].withLetterPaper, withLetter);
    }
}

TEST_F(AddJobDocumentsTest, FirstInvoicePrepared)
{
    auto editor = jobIn(inRepair);
    editor->add(add_job::LoadInvoices{.showImei = true});
    ASSERT_TRUE(reaches(editor, AddJobStatus::showInvoiceDialog));
    // The list has to be present but empty: a job without invoices still leads to the dialog, with
    // positions prepared for its first one.
    EXPECT_TRUE(editor->state().invoices->isEmpty());
    EXPECT_TRUE(editor->state().positions.has_value());
}

} // namespace
} // namespace corvalind::testing
