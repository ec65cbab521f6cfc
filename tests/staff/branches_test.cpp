// The branch list and the branch editor against the local server: letter paper of each branch, search over
// number, name and address, paging back, and the list following changes made on another device.
#include "features/branches/blocs/add_branch_bloc.h"
#include "features/branches/blocs/branch_bloc.h"
#include "repositories/store_fixture.h"
#include "server/server_app.h"
#include "staff/staff_samples.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

// Runs the editor bloc and the list bloc of the branches without any screen and checks both their
// state and what the server stored. Events go through run(), which returns when the bloc is idle,
// so the lines after it see a settled state. The editor tests follow a letter paper from a local
// file through the bloc's unsaved bytes to a stored file named by the branch. The list tests read
// the visible names with shown(). Repository and blocs share the signed-in scope of the fixture,
// except where a second client plays the other device.
class BranchesTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        m_branches = std::make_shared<AppwriteBranchRepository>(scope());
    }

    static Branch form(qint64 number, const QString &name, const QString &city = u"Berlin"_s)
    {
        return sampleBranch(number, name, city);
    }

    // Writes into the temporary folder of the test, not into the server's data folder, so it does
    // not disturb the stored file counts. The QFile closes when the function returns, which puts
    // the bytes on disk before the bloc opens the path.
    QString pdfFile(const QString &name, const QString &text)
    {
        const QString path = m_folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pdfBytes(text));
        return path;
    }

    template <typename Bloc, typename Event>
    static void run(const std::shared_ptr<Bloc> &bloc, Event event)
    {
        bloc->add(std::move(event));
        EXPECT_TRUE(waitUntil([&] { return bloc->isIdle(); }));
    }

    // A list that was not loaded looks the same here as a search without a hit: both give no
    // names. The search test therefore checks the status as well.
    QStringList shown(const std::shared_ptr<BranchBloc> &bloc)
    {
        return namesOf(bloc->state().data.value_or(QList<Branch>()));
    }

    std::shared_ptr<AppwriteBranchRepository> m_branches;
    QTemporaryDir m_folder;
};

TEST_F(BranchesTest, ABranchKeepsItsOwnLetterPaperThroughReplaceAndRemove)
{
    auto bloc = std::make_shared<AddBranchBloc>(std::nullopt, m_branches);
    run(bloc, add_branch::LoadPdf{});
    EXPECT_EQ(bloc->state().status, AddBranchStatus::initial) << "a new branch has nothing to load";
    run(bloc, add_branch::ChangedPdf{});
    EXPECT_EQ(bloc->state().status, AddBranchStatus::initial) << "a cancelled choice changes nothing";
    run(bloc, add_branch::ChangedPdf{pdfFile(u"nord.pdf"_s, u"Nord"_s)});
    run(bloc, add_branch::AddBranch{form(1, u"Nord"_s)});
    ASSERT_EQ(bloc->state().status, AddBranchStatus::loaded) << "saved, then the stored letter paper is loaded";
    // A copy, because the state moves on with each later event and the old file id is still needed
    // to show that the file was deleted.
    const Branch stored = *bloc->state().branch;
    ASSERT_TRUE(stored.hasLetterPaper());
    EXPECT_EQ(bloc->state().currentPdfBytes, pdfBytes(u"Nord"_s));
    // The chosen bytes are dropped after the save; from here on the paper comes from
    // currentPdfBytes, as downloaded.
    EXPECT_FALSE(bloc->state().bytes);
    EXPECT_TRUE(stored.connectedWorkers.value_or(QStringList()).isEmpty());

    // Removing the stored paper and choosing a new one in one visit leaves only the new one stored.
    run(bloc, add_branch::DeletePdf{});
    // With no unsaved choice at hand, DeletePdf only marks the stored paper for removal. The mark
    // takes effect with the next save.
    EXPECT_TRUE(bloc->state().removeOldPdf);
    EXPECT_FALSE(bloc->state().shownPdf());
    run(bloc, add_branch::ChangedPdf{pdfFile(u"neu.pdf"_s, u"Neu"_s)});
    run(bloc, add_branch::EditBranch{*bloc->state().branch});
    const Branch replaced = *bloc->state().branch;
    ASSERT_TRUE(replaced.hasLetterPaper());
    EXPECT_NE(*replaced.branchLetter, *stored.branchLetter);
    EXPECT_FALSE(fileExists(QString::fromLatin1(kLetterPaperBucket), *stored.branchLetter));
    EXPECT_EQ(bloc->state().currentPdfBytes, pdfBytes(u"Neu"_s));

    // Removing an unsaved choice brings the stored paper back; saving untouched keeps it.
    run(bloc, add_branch::ChangedPdf{pdfFile(u"dritte.pdf"_s, u"Dritte"_s)});
    EXPECT_EQ(bloc->state().shownPdf(), pdfBytes(u"Dritte"_s));
    // DeletePdf works from the top down: an unsaved choice goes first, and the stored paper is
    // marked only if there is none. Here "Dritte" is dropped, "Neu" shows again and removeOldPdf
    // stays false.
    run(bloc, add_branch::DeletePdf{});
    EXPECT_EQ(bloc->state().shownPdf(), pdfBytes(u"Neu"_s));
    EXPECT_FALSE(bloc->state().removeOldPdf);
    run(bloc, add_branch::EditBranch{*bloc->state().branch});
    EXPECT_EQ(bloc->state().branch->branchLetter, replaced.branchLetter);
    // The same id would not prove that the file still exists, so its content is downloaded too.
    EXPECT_EQ(await(m_branches->getLetterPaper(*replaced.branchLetter)), pdfBytes(u"Neu"_s));

    // A letter paper that cannot be downloaded leaves an empty sheet and a message; saving still works.
    Branch broken = *bloc->state().branch;
    // Changed in this copy alone; the branch on the server keeps its real letter paper.
    broken.branchLetter = u"gibtesnicht"_s;
    auto other = std::make_shared<AddBranchBloc>(broken, m_branches);
    run(other, add_branch::LoadPdf{});
    EXPECT_EQ(other->state().status, AddBranchStatus::loaded);
    EXPECT_EQ(other->state().message, add_branch_texts::kLetterPaperNotLoaded);
    EXPECT_FALSE(other->state().currentPdfBytes);
    bloc->close();
    other->close();
}

TEST_F(BranchesTest, AFailedSaveKeepsTheStoredLetterPaperAndTheNextSaveFinishesIt)
{
    auto bloc = std::make_shared<AddBranchBloc>(std::nullopt, m_branches);
    run(bloc, add_branch::ChangedPdf{pdfFile(u"alt.pdf"_s, u"Alt"_s)});
    // Taken before the first upload: choosing a file has so far only read it from the local
    // folder.
    const int filesBefore = storedFileCount(server().dataFolder());
    // Makes one write to the branches collection fail. The letter paper is a file and not part of
    // that collection, so this hits the step that stores the branch.
    server().backend().databases().failNextWrite(backend_ids::collection::kBranches);
    run(bloc, add_branch::AddBranch{form(1, u"Nord"_s)});
    ASSERT_EQ(bloc->state().status, AddBranchStatus::error);
    EXPECT_EQ(storedFileCount(server().dataFolder()), filesBefore)
        << "a branch that was not stored leaves no file behind";
    // No file is chosen again. That the branch ends up with a letter paper shows that the bytes
    // survived the failed save.
    run(bloc, add_branch::AddBranch{form(1, u"Nord"_s)});
    ASSERT_TRUE(bloc->state().branch && bloc->state().branch->hasLetterPaper());
    const QString oldFile = *bloc->state().branch->branchLetter;

    run(bloc, add_branch::ChangedPdf{pdfFile(u"neu.pdf"_s, u"Neu"_s)});
    server().backend().databases().failNextWrite(backend_ids::collection::kBranches);
    run(bloc, add_branch::EditBranch{*bloc->state().branch});
    ASSERT_EQ(bloc->state().status, AddBranchStatus::error);
    // The stored branch still names its letter paper, which is still there.
    const Branch stored = await(m_branches->listBranchs()).second.front();
    EXPECT_EQ(stored.branchLetter, oldFile);
    EXPECT_EQ(await(m_branches->getLetterPaper(oldFile)), pdfBytes(u"Alt"_s));
    EXPECT_EQ(bloc->state().bytes, pdfBytes(u"Neu"_s)) << "the chosen file stays for the next try";

    run(bloc, add_branch::EditBranch{*bloc->state().branch});
    ASSERT_EQ(bloc->state().status, AddBranchStatus::loaded) << bloc->state().message.value_or(QString()).toStdString();
    EXPECT_EQ(bloc->state().currentPdfBytes, pdfBytes(u"Neu"_s));
    EXPECT_FALSE(fileExists(QString::fromLatin1(kLetterPaperBucket), oldFile));
    // One file more than at the start: the new paper. The old one is deleted, and the upload of
    // the failed try has left nothing behind.
    EXPECT_EQ(storedFileCount(server().dataFolder()), filesBefore + 1);
    bloc->close();
}

TEST_F(BranchesTest, TheEditorWritesBackTheWorkersItRead)
{
    Branch north = await(m_branches->createBranch(form(1, u"Nord"_s)));
    north.connectedWorkers = QStringList{shop().ownerUserId};
    // Continues with the branch as the server returned it, so the editor opens with the connected
    // worker in place.
    north = await(m_branches->updateBranch(north));
    auto bloc = std::make_shared<AddBranchBloc>(north, m_branches);
    Branch edited = north;
    edited.name = u"Nord-Ost"_s;
    run(bloc, add_branch::EditBranch{edited});
    const Branch stored = await(m_branches->listBranchs()).second.front();
    EXPECT_EQ(stored.name, u"Nord-Ost"_s);
    // The editor was given a new name only. If it sent an empty worker list along, the connection
    // would be lost without any message.
    EXPECT_EQ(stored.connectedWorkers, QStringList{shop().ownerUserId});
    run(bloc, add_branch::DeleteBranch{stored});
    EXPECT_EQ(await(m_branches->listBranchs()).first, 0);
    bloc->close();
}

TEST_F(BranchesTest, SearchFindsEveryWordInNumberNameOrAddress)
{
    await(m_branches->createBranch(form(1, u"Nord"_s, u"Hamburg"_s)));
    // Created as 1, 12, 3 but expected as 1, 3, 12, so the list does not simply show the order of
    // creation.
    await(m_branches->createBranch(form(12, u"Süd"_s, u"München"_s)));
    await(m_branches->createBranch(form(3, u"Nord Zwei"_s, u"Berlin"_s)));
    auto bloc = std::make_shared<BranchBloc>(m_branches);
    struct Case
    {
        QString query;
        QStringList names;
    };
    // Each word has to be found, but the words may hit different fields: "Nord Berlin" takes one
    // from the name and one from the address, which leaves "Nord Zwei" and drops the Nord in
    // Hamburg.
    const QList<Case> cases = {
        {u""_s, {u"Nord"_s, u"Nord Zwei"_s, u"Süd"_s}},
        {u"Nord"_s, {u"Nord"_s, u"Nord Zwei"_s}},
        {u"Nord Berlin"_s, {u"Nord Zwei"_s}},
        {u"12"_s, {u"Süd"_s}},
        {u"10115 Hamburg"_s, {u"Nord"_s}},
        {u"Köln"_s, {}},
    };
    for (const Case &c : cases) {
        run(bloc, branch_list::LoadBranch{.query = c.query});
        EXPECT_EQ(bloc->state().status, BranchStatus::loaded);
        EXPECT_EQ(shown(bloc), c.names) << c.query.toStdString();
    }
    bloc->close();
}

TEST_F(BranchesTest, TheListFollowsChangesFromAnotherDevice)
{
    await(m_branches->createBranch(form(1, u"Nord"_s)));
    auto bloc = std::make_shared<BranchBloc>(m_branches);
    run(bloc, branch_list::LoadBranch{.query = u"Nord"_s});
    bloc->add(branch_list::BranchSubscribe{});
    ASSERT_EQ(shown(bloc), QStringList{u"Nord"_s});

    // A client with its own sign-in, so its changes can reach the list only by way of the server.
    // It is declared before the repository built on its scope and is destroyed after it.
    std::unique_ptr<appwrite::Client> device = signedInClient(shop().ownerEmail, shop().ownerPassword);
    AppwriteBranchRepository elsewhere(scopeOf(*device));
    await(elsewhere.createBranch(form(2, u"Nord West"_s)));
    await(elsewhere.createBranch(form(3, u"Süd"_s)));
    // The reload keeps the search shown.
    EXPECT_TRUE(waitUntil([&] {
        return shown(bloc) == QStringList{u"Nord"_s, u"Nord West"_s};
    })) << shown(bloc).join(u',').toStdString();
    bloc->close();
}

} // namespace
