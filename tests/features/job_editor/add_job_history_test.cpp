// The editor's working history, its pictures and their download, and the checklist.

#include "add_job_fixture.h"

#include "core/utils/file_output.h"
#include "corvalind/backend_ids.h"

#include <QDir>
#include <QFileInfo>

namespace corvalind::testing {
namespace {

using namespace Qt::StringLiterals;

// Drives an editor over the local server by adding events, then waits until its handlers are done
// before reading the state. Pictures take two forms here: bytes in imageAdder while unsaved,
// addressed by position as "unsaved_0" and so on, and ids in imageIDs once the job was stored.
// Removing stored pictures moves their ids to a trash that the next save empties. Downloads write
// to the Downloads folder, where the tests count files and check their names.
JobHistorie entryAt(const QDateTime &when, const QString &text)
{
    JobHistorie entry = JobHistorie::empty();
    entry.datum = when;
    entry.message = text;
    return entry;
}

class AddJobHistoryTest : public AddJobTest
{
protected:
    // A stored job whose one history entry has three stored pictures.
    std::shared_ptr<AddJobBloc> jobWithPictures(const QString &serial = u"356938035643809"_s)
    {
        // The pictures go in as bytes and the job is stored and reopened, which leaves the editor
        // with ids. Tests about the trash and about downloads need those ids.
        Job job = draftJob();
        job.imei = serial;
        JobHistorie entry = entryAt(QDateTime::currentDateTimeUtc(), u"Eingangsfotos"_s);
        entry.imageAdder = QList<QByteArray>{pngBytes(Qt::red), pngBytes(Qt::green), pngBytes(Qt::blue)};
        job.historie = QList<JobHistorie>{entry};
        return openStored(storeJob(job));
    }

    // Finds an entry by its text, since the history of a stored job can hold further entries and a
    // fixed position would be fragile. Gives the first match, or -1, which must be ruled out
    // before it is used as an index.
    static qsizetype indexOf(const QList<JobHistorie> &entries, const QString &text)
    {
        for (qsizetype i = 0; i < entries.size(); ++i)
            if (entries[i].message == text)
                return i;
        return -1;
    }
    // Derives the folder from the path the application itself would use for a file, so the tests
    // look where the downloads land.
    static QString downloads() { return QFileInfo(downloadsFilePath(u"probe"_s)).absolutePath(); }
};

TEST_F(AddJobHistoryTest, NewEntriesAreSortedNewestFirstAndTakeTheFocus)
{
    auto editor = openEditor(newJobOpening());
    const QDateTime now = QDateTime::currentDateTimeUtc();
    editor->add(add_job::AddHistorie{.entry = entryAt(now.addDays(-2), u"vorgestern"_s)});
    // Closes the history, so that the later check can show that adding an entry opens it again.
    editor->add(add_job::ToggleHistorie{});
    ASSERT_TRUE(settles(editor));
    EXPECT_FALSE(editor->state().showHistory);

    // Started only after the first entry has settled, so its first recorded state belongs to the
    // entry for today.
    BlocRecorder<AddJobBloc> recorder(editor);
    editor->add(add_job::AddHistorie{.entry = entryAt(now, u"heute"_s)});
    editor->add(add_job::AddHistorie{.entry = entryAt(now.addDays(-5), u"letzte Woche"_s)});
    ASSERT_TRUE(settles(editor));
    QStringList order;
    for (const JobHistorie &entry : editor->state().jobHistorie)
        order << entry.message;
    // The entry from five days ago was added last but ends at the bottom: the date decides, not
    // the order of adding.
    EXPECT_EQ(order, QStringList({u"heute"_s, u"vorgestern"_s, u"letzte Woche"_s}));
    EXPECT_TRUE(editor->state().showHistory);
    // Today's entry is sorted to the top, so the focus is on index 0. It is read from the first
    // recorded state because another entry follows.
    EXPECT_EQ(recorder.states().front().focusHistorie, 0);
}

TEST_F(AddJobHistoryTest, RemovedPicturesGoToTheTrashAndAreDeletedWithTheSave)
{
    auto editor = jobWithPictures();
    const qsizetype at = indexOf(editor->state().jobHistorie, u"Eingangsfotos"_s);
    ASSERT_GE(at, 0);
    // Copied before anything is removed, as the entry loses these ids step by step while the later
    // checks still need all three.
    const QStringList stored = editor->state().jobHistorie[at].imageIDs;
    ASSERT_EQ(stored.size(), 3);

    // One picture removed in the viewer: it leaves the entry and waits in the trash.
    editor->add(add_job::AddImagesToTrash{.index = int(at), .imageIds = {stored[0]}});
    ASSERT_TRUE(settles(editor));
    EXPECT_EQ(editor->state().imageTrash, QStringList{stored[0]});
    // The two remaining ids keep their order.
    EXPECT_EQ(editor->state().jobHistorie[at].imageIDs, stored.mid(1));
    editor->add(add_job::AddImagesToTrash{.index = int(at), .imageIds = {stored[1]}});
    ASSERT_TRUE(settles(editor));
    EXPECT_EQ(editor->state().jobHistorie[at].trashIDs, stored.mid(0, 2)); // each once

    // The whole entry removed: its remaining picture joins them.
    editor->add(add_job::RemoveHistorie{.index = int(at)});
    ASSERT_TRUE(settles(editor));
    // Equal in order as well: the first two came one by one, the third with the entry that still
    // held it.
    EXPECT_EQ(editor->state().imageTrash, stored);

    // The save works on the job it is handed, so the edited history has to be put into it first.
    Job fromScreen = *editor->state().job;
    fromScreen.historie = editor->state().jobHistorie;
    // Has to exist before the save is added, so that a saved status that soon gives way to another
    // is still caught.
    BlocRecorder<AddJobBloc> recorder(editor);
    editor->add(add_job::EditJob{.job = fromScreen, .store = store, .worker = worker});
    ASSERT_TRUE(recorder.waitForState([](const AddJobState &s) { return s.status == AddJobStatus::saved; }));
    ASSERT_TRUE(settles(editor));
    // Checks the picture store itself, because an empty trash alone would not prove that the files
    // are gone.
    for (const QString &id : stored)
        EXPECT_FALSE(fileExists(QString::fromLatin1(backend_ids::bucket::kHistoryImages), id));
    EXPECT_TRUE(editor->state().imageTrash->isEmpty()); // deleted once, not again with the next save

    // An entry without pictures leaves the trash as it is.
    editor->add(add_job::AddHistorie{.entry = entryAt(QDateTime::currentDateTimeUtc(), u"Notiz"_s)});
    editor->add(add_job::RemoveHistorie{.index = 0});
    ASSERT_TRUE(settles(editor));
    EXPECT_TRUE(editor->state().imageTrash->isEmpty());
}

TEST_F(AddJobHistoryTest, PicturesShownWithTheUnsavedOnesByPosition)
{
    auto editor = openEditor(newJobOpening());
    JobHistorie entry = entryAt(QDateTime::currentDateTimeUtc(), u"Fotos"_s);
    entry.imageAdder = QList<QByteArray>{pngBytes(Qt::red), pngBytes(Qt::green), pngBytes(Qt::blue)};
    editor->add(add_job::AddHistorie{.entry = entry});
    // Queued directly behind the new entry without waiting; index 0 is right only because that
    // entry is the sole one in a new job.
    editor->add(add_job::AddImagesToTrash{.index = 0, .unsavedKeys = {u"unsaved_1"_s}});
    ASSERT_TRUE(settles(editor));
    const QList<QByteArray> left = editor->state().jobHistorie[0].imageAdder.value();
    // "unsaved_1" is the second picture, so green goes while red and blue stay.
    EXPECT_EQ(left, QList<QByteArray>({pngBytes(Qt::red), pngBytes(Qt::blue)}));

    editor->add(add_job::ShowHistorieImages{.entry = editor->state().jobHistorie[0]});
    ASSERT_TRUE(reaches(editor, AddJobStatus::loadedHistorieImages));
    // Keys are counted anew from the pictures left: blue was "unsaved_2" and is now "unsaved_1". A
    // key is therefore valid only until the next removal.
    EXPECT_EQ(editor->state().jobHistorieImages->keys(), QStringList({u"unsaved_0"_s, u"unsaved_1"_s}));
    EXPECT_EQ(editor->state().jobHistorieImages->value(u"unsaved_1"_s), pngBytes(Qt::blue));

    editor->add(add_job::ShowHistorieImages{.entry = entryAt(QDateTime::currentDateTimeUtc(), u"leer"_s)});
    ASSERT_TRUE(reaches(editor, AddJobStatus::loadedHistorieImages));
    // An entry without pictures still gives a result, an empty one, so a viewer waiting for it is
    // answered.
    EXPECT_TRUE(editor->state().jobHistorieImages->isEmpty());
}

TEST_F(AddJobHistoryTest, DownloadedPicturesStayInTheFolderAndNeverReplaceAFile)
{
    // A serial number from outside that tries to climb out of the Downloads folder.
    auto editor = jobWithPictures(u"../../etc/passwd"_s);
    const QDir folder(downloads());
    const qsizetype at = indexOf(editor->state().jobHistorie, u"Eingangsfotos"_s);
    const JobHistorie entry = editor->state().jobHistorie[at];

    editor->add(add_job::DownloadImages{.entry = entry});
    ASSERT_TRUE(reaches(editor, AddJobStatus::downloadedImages));
    editor->add(add_job::DownloadImages{.entry = entry});
    ASSERT_TRUE(reaches(editor, AddJobStatus::downloadedImages));
    // Two downloads of three pictures make six files. The number is absolute, so the folder must
    // hold no other files when the test starts.
    const QStringList written = folder.entryList(QDir::Files, QDir::Name);
    EXPECT_EQ(written.size(), 6); // the second download added files beside the first
    for (const QString &name : written) {
        EXPECT_TRUE(name.startsWith(u"historie_"_s));
        EXPECT_FALSE(name.contains(u"/"_s));
        EXPECT_FALSE(name.contains(u".."_s));
    }
    // The serial number's leading "../" must not have created anything beside the folder.
    EXPECT_FALSE(QFileInfo::exists(folder.absoluteFilePath(u"../etc"_s)));

    // An entry without pictures writes nothing and still confirms.
    editor->add(add_job::DownloadImages{.entry = entryAt(QDateTime::currentDateTimeUtc(), u"leer"_s)});
    ASSERT_TRUE(reaches(editor, AddJobStatus::downloadedImages));
    EXPECT_EQ(folder.entryList(QDir::Files).size(), 6);
}

TEST_F(AddJobHistoryTest, PicturesThatCouldNotBeReadAreCountedInsteadOfReportedAsDownloaded)
{
    auto editor = jobWithPictures();
    const QDir folder(downloads());
    const JobHistorie stored = editor->state().jobHistorie[indexOf(editor->state().jobHistorie, u"Eingangsfotos"_s)];
    ASSERT_EQ(stored.imageIDs.size(), 3);
    struct Case
    {
        const char *name;
        QStringList imageIds;
        QString message;
        // How many files the row adds to the folder, not how many it holds in the end.
        qsizetype written;
    };
    // Three stored ids and one unknown id give "1 von 4" with the verb in the singular, two
    // unknown ids give "2 von 2" with the plural. The readable pictures are written even though
    // the outcome is an error.
    const Case cases[] = {
        {"one of four gone", stored.imageIDs + QStringList{u"fehlt-1"_s},
         u"1 von 4 Bildern konnte nicht heruntergeladen werden."_s, 3},
        {"none readable", {u"fehlt-1"_s, u"fehlt-2"_s}, u"2 von 2 Bildern konnten nicht heruntergeladen werden."_s, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew for each row, since the files written by the row before are still there.
        const qsizetype before = folder.entryList(QDir::Files).size();
        JobHistorie entry = stored;
        // Only the ids are exchanged; the rest of the entry stays as stored.
        entry.imageIDs = c.imageIds;
        editor->add(add_job::DownloadImages{.entry = entry});
        ASSERT_TRUE(reaches(editor, AddJobStatus::error));
        EXPECT_EQ(editor->state().message, c.message);
        EXPECT_EQ(folder.entryList(QDir::Files).size() - before, c.written);
    }
}

TEST_F(AddJobHistoryTest, ChecklistRemarksUpTo700Characters)
{
    auto editor = openEditor(newJobOpening());
    ChecklistItem display = ChecklistItem::newCriterion();
    // Exactly at the limit, which is still accepted.
    display.notes = QString(700, u'x');
    editor->add(add_job::EditChecklist{.checklistItems = {display}});
    ASSERT_TRUE(settles(editor));
    EXPECT_EQ(editor->state().checklistItems, QList<ChecklistItem>{display});

    ChecklistItem tooLong = display;
    // The 701st character; apart from it the item equals the accepted one, so the length alone
    // causes the refusal.
    tooLong.notes += u'y';
    editor->add(add_job::EditChecklist{.checklistItems = {tooLong}});
    ASSERT_TRUE(reaches(editor, AddJobStatus::error));
    EXPECT_EQ(editor->state().message, u"Eine Bemerkung der Checkliste darf höchstens 700 Zeichen lang sein."_s);
    // A refused checklist changes nothing: the one accepted before stays in the state.
    EXPECT_EQ(editor->state().checklistItems, QList<ChecklistItem>{display});
}

} // namespace
} // namespace corvalind::testing
