// A shop as the server's create-shop makes it, finished as the first-run wizard's "Fertig" finishes it: ready for
// work as the demo shop is.

#include "core/cache.h"
#include "core/utils/app_paths.h"
#include "features/job_editor/blocs/add_job/add_job_bloc.h"
#include "features/job_editor/blocs/add_job/add_job_repositories.h"
#include "repositories/branch_repository/appwrite_branch_repository.h"
#include "repositories/job_repository/appwrite_job_repository.h"
#include "repositories/status_repository/appwrite_status_repository.h"
#include "repositories/store_repository/appwrite_store_repository.h"
#include "repositories/store_repository/shop_basics.h"
#include "support/await_task.h"
#include "support/job_samples.h"
#include "support/test_server.h"
#include "support/wait_until.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

class NewShopTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        cache().clearForTests();
        m_server = std::make_unique<TestServer>();
    }
    void TearDown() override
    {
        m_server.reset();
        cache().clearForTests();
    }

    // A shop as create-shop makes it, with the address its owner gives in the wizard.
    void makeShop(const QString &name)
    {
        static int shops = 0;
        ++shops;
        m_shop = m_server->createShop(name, u"neu%1@new-shop.example"_s.arg(shops), u"geheim-123"_s);
        m_scope = m_server->ownerScope(m_shop);
        m_store = await(AppwriteStoreRepository(m_scope).getStoreById(m_scope->storeId()));
        m_store.street = u"Marktplatz 1"_s;
        m_store.plz = u"04109"_s;
        m_store.city = u"Leipzig"_s;
        m_store.telephoneNumber = u"0341 987654"_s;
    }

    // The shop's branches, one line each.
    QStringList branchLines() const
    {
        QStringList lines;
        for (const Branch &b : await(AppwriteBranchRepository(m_scope).listBranchs()).second)
            lines << u"%1 %2, %3, %4 %5, %6"_s.arg(b.number).arg(b.name, b.street, b.plz, b.city, b.telephoneNumber);
        return lines;
    }

    Worker owner() const
    {
        MyUser user;
        user.id = m_shop.ownerUserId;
        user.email = m_shop.ownerEmail;
        return user.toWorker(m_store.id);
    }

    // A job for a new customer's phone, saved by the job editor in the shop's first status.
    std::shared_ptr<AddJobBloc> editorWithNewJob()
    {
        MyUser user;
        user.id = m_shop.ownerUserId;
        user.email = m_shop.ownerEmail;
        auto editor = std::make_shared<AddJobBloc>(AddJobBloc::Opening{.myUser = user, .store = m_store},
                                                   appwriteJobEditorRepositories(m_scope));
        editor->add(add_job::LoadData{});
        EXPECT_TRUE(waitUntil([&] { return editor->state().status == AddJobStatus::loaded; }, 15000))
            << editor->state().message.value_or(QString()).toStdString();
        const CounterIntake intake = storedIntake(m_scope, 49.0);
        editor->add(add_job::ChangeData{.customer = intake.customer, .device = intake.phone});
        editor->add(
            add_job::AddJob{.job = intake.job, .customer = intake.customer, .store = m_store, .worker = owner()});
        EXPECT_TRUE(waitUntil([&] { return editor->state().job && !editor->state().job->id.isEmpty(); }, 15000))
            << editor->state().message.value_or(QString()).toStdString();
        return editor;
    }

    ScopedAppPaths m_paths;
    std::unique_ptr<TestServer> m_server;
    TestShop m_shop;
    std::shared_ptr<StoreScope> m_scope;
    Store m_store;
};

// The application closes a job at the shop's last status (archived, storage place and loaner given back): a new
// shop's job ready for pick-up stays open until the customer has collected it.
TEST_F(NewShopTest, AJobReadyForPickUpStaysOpenAndIsClosedWhenCollected)
{
    makeShop(u"Reparatur West"_s);
    await(ensureShopBasics(ShopBasicsRepositories::over(m_scope), m_store));
    AppwriteStatusRepository statuses(m_scope);
    const Status last = await(statuses.getLastStatus());
    EXPECT_EQ(last.name, u"Abgeholt"_s);
    EXPECT_TRUE(last.clearStorage) << "the hand-back frees the storage place";
    const QList<Status> all = await(statuses.listAllStatus());
    const auto named = [&](const QString &name) {
        const auto found = std::find_if(all.begin(), all.end(), [&](const Status &s) { return s.name == name; });
        return found == all.end() ? Status{} : *found;
    };

    const std::shared_ptr<AddJobBloc> editor = editorWithNewJob();
    ASSERT_TRUE(editor->state().job);
    const std::pair<QString, bool> cases[] = {{u"Abholbereit"_s, false}, {u"Abgeholt"_s, true}};
    for (const auto &[name, closed] : cases) {
        SCOPED_TRACE(name.toStdString());
        const Status status = named(name);
        ASSERT_FALSE(status.id.isEmpty());
        editor->add(add_job::ChangeData{.statusElement = status});
        Job job = *editor->state().job;
        job.status = status;
        job.statusId = status.id;
        job.statusName = status.name;
        // The pick-up signature is given: this is about what the save does with the job.
        editor->add(add_job::EditJob{.job = job, .store = m_store, .worker = owner(), .signatureDone = true});
        ASSERT_TRUE(waitUntil(
            [&] {
                const AddJobState &state = editor->state();
                return state.status == AddJobStatus::error ||
                    (editor->isIdle() && state.job && state.job->statusId == status.id);
            },
            15000));
        ASSERT_NE(editor->state().status, AddJobStatus::error)
            << editor->state().message.value_or(QString()).toStdString();
        const Job stored = await(AppwriteJobRepository(m_scope).getJobById(job.id));
        EXPECT_EQ(stored.statusName.value_or(QString()), name);
        EXPECT_EQ(stored.archived, closed);
    }
    await(AddJobBloc::closeEditor(editor));
}

// "Fertig" gives the shop its first branch, which a new worker is assigned to; a shop that has a branch keeps its own.
TEST_F(NewShopTest, TheFirstBranchIsMadeFromTheShopsAddressOnlyForAShopWithoutOne)
{
    makeShop(u"Filialprobe"_s);
    EXPECT_TRUE(branchLines().isEmpty()) << "create-shop makes none: the wizard's address is not known yet";
    await(ensureShopBasics(ShopBasicsRepositories::over(m_scope), m_store));
    EXPECT_EQ(branchLines(), QStringList{u"1 Filialprobe, Marktplatz 1, 04109 Leipzig, 0341 987654"_s});
    const auto branches = std::make_shared<AppwriteBranchRepository>(m_scope);
    EXPECT_EQ(await(ensureFirstBranch(branches, m_store)), 0) << "a second run makes none";

    makeShop(u"Eigene Filiale"_s);
    const Branch own{.number = 7, .name = u"Mitte"_s, .city = u"Leipzig"_s};
    await(AppwriteBranchRepository(m_scope).createBranch(own));
    await(ensureShopBasics(ShopBasicsRepositories::over(m_scope), m_store));
    EXPECT_EQ(branchLines(), QStringList{u"7 Mitte, ,  Leipzig, "_s});
}

} // namespace
