// The job list as the home pages build it: its own state holder over the run's backend, the shop's settings and
// the signed-in user handed in, and a job asked for by a scanned code.
#include "shell_fixture.h"

#include "app/pages/home_page_factory.h"
#include "app/pages/jobs_page.h"
#include "appwrite/account.h"
#include "appwrite/databases.h"
#include "components/container_icon_button.h"
#include "components/custom_data_table.h"
#include "components/custom_text_field.h"
#include "corvalind/backend_ids.h"
#include "features/job_editor/screens/add_job/add_job_screen.h"
#include "features/migration/dialogs/migration_dialog.h"
#include "features/shell/blocs/home_bloc.h"
#include "features/shell/blocs/my_user_bloc.h"
#include "features/shell/blocs/store_bloc.h"
#include "repositories/customer_repository/appwrite_customer_repository.h"
#include "repositories/job_repository/entities/job_entity.h"
#include "repositories/statistics_repository/appwrite_statistics_repository.h"
#include "repositories/store_repository/appwrite_store_repository.h"
#include "repositories/user_repository/appwrite_user_repository.h"
#include "widgets/notification_bar.h"
#include "widgets/page_stack.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QTest>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

class JobsPageTest : public ShopPagesTest
{
protected:
    QString seedJob(const QString &number)
    {
        Job job;
        job.number = number;
        job.customer = u"Kim Muster"_s;
        appwrite::Databases databases(client());
        const Json stored = await(databases.createDocument(m_shop.databaseId,
                                                           QString::fromLatin1(backend_ids::collection::kJobs),
                                                           u"unique()"_s, JobEntity::toJson(job, m_shop.storeId)));
        return QString::fromStdString(stored.value("$id", std::string()));
    }
};

TEST_F(JobsPageTest, TheJobsPageLoadsTheShopsJobsAndFollowsNewOnes)
{
    seedJob(u"1001"_s);
    seedJob(u"1002"_s);
    std::unique_ptr<QWidget> built(createHomePage(HomeStatus::jobs, context(), nullptr));
    auto *page = qobject_cast<JobsScreen *>(built.get());
    ASSERT_NE(page, nullptr) << "the jobs page is the job list, no placeholder";
    ASSERT_TRUE(
        waitUntil([&] { return page->table()->page().totalDocumentCount == 2 && !page->table()->page().loading; }));
    EXPECT_EQ(page->table()->countLabel()->text(), u"Offene Aufträge (2)"_s);

    // What the page reads of the shop and the user.
    const Store &shop = *m_store->state().store;
    EXPECT_EQ(page->inputs().useStoragePlaces, shop.useStoragePlaces);
    EXPECT_EQ(page->inputs().userId, m_myUser->state().user->id);
    Store changed = shop;
    changed.useStoragePlaces = !shop.useStoragePlaces;
    m_store->add(store::UpdatedStore{.store = changed});
    ASSERT_TRUE(waitUntil([&] { return page->inputs().useStoragePlaces == changed.useStoragePlaces; }));

    // A job saved elsewhere arrives on its own.
    seedJob(u"1003"_s);
    EXPECT_TRUE(waitUntil([&] { return page->table()->page().totalDocumentCount == 3; }));
}

// A job whose status cannot be read offers the data migration, and its tap opens the migration's dialog.
TEST_F(JobsPageTest, AnUnknownStatusOpensTheDataMigration)
{
    seedJob(u"1004"_s);
    std::unique_ptr<QWidget> built(createHomePage(HomeStatus::jobs, context(), nullptr));
    auto *page = qobject_cast<JobsScreen *>(built.get());
    ASSERT_NE(page, nullptr);
    page->resize(1200, 800);
    page->show();
    ASSERT_TRUE(
        waitUntil([&] { return page->table()->page().totalDocumentCount == 1 && !page->table()->page().loading; }));
    Job job; // as seeded: no status
    job.number = u"1004"_s;
    job.customer = u"Kim Muster"_s;
    const QList<DataCell> cells = page->cellsFor(job);
    const auto unknown = std::find_if(cells.begin(), cells.end(),
                                      [](const DataCell &cell) { return cell.text == u"Unbekannt"_s; });
    ASSERT_NE(unknown, cells.end());
    ASSERT_TRUE(unknown->onTap);
    unknown->onTap();
    MigrationDialog *dialog = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget *window : QApplication::topLevelWidgets())
            if (window->isVisible() && (dialog = window->findChild<MigrationDialog *>()))
                return true;
        return false;
    })) << "the list told that the migration is missing";
    dialog->window()->close();
}

TEST_F(JobsPageTest, AScannedJobOpensTheEditorOverThePageAndIsTakenBack)
{
    const QString id = seedJob(u"1007"_s);
    PageStack stack;
    QWidget *built = createHomePage(HomeStatus::jobs, context(), nullptr);
    stack.setRoot(built);
    stack.resize(1200, 800);
    stack.show();
    m_home->add(home::HomeChangeMenu{.status = HomeStatus::jobs, .jobId = id});
    ASSERT_TRUE(waitUntil([&] { return stack.depth() == 2; }, 8000)) << "the job editor is pushed over the list";
    EXPECT_TRUE(waitUntil([&] { return !m_home->state().jobId.has_value(); }));
    stack.pop();
    EXPECT_EQ(stack.depth(), 1);
}

TEST_F(JobsPageTest, ANewJobFromTheListStartsWithNoCustomerAndAClickElsewhereChoosesNone)
{
    // The customer saved last, as the customer list's editor stores one: it must not slip into the next job.
    Customer newest = Customer::empty();
    newest.firstName = u"Jörg"_s;
    newest.lastName = u"Weißmüller"_s;
    await(AppwriteCustomerRepository(scope()).createCustomer(newest));

    PageStack stack;
    QWidget *built = createHomePage(HomeStatus::jobs, context(), nullptr);
    stack.setRoot(built);
    stack.resize(1200, 900);
    stack.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&stack));
    auto *add = built->findChild<ContainerIconButton *>(u"addButton"_s);
    ASSERT_NE(add, nullptr);
    // The shop has no jobs yet: the clerk clicks once the list has said so.
    auto *table = built->findChild<CustomDataTable *>();
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(waitUntil([&] { return add->isVisible() && table->emptyBox()->isVisible(); }));
    QTest::mouseClick(add, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return stack.depth() == 2; }, 8000)) << "the job editor is pushed over the list";
    AddJobScreen *editor = stack.findChild<AddJobScreen *>();
    ASSERT_NE(editor, nullptr);
    CustomTextField *customer = editor->field(u"customer"_s);
    CustomTextField *notes = editor->field(u"notes"_s);
    ASSERT_TRUE(customer && notes);
    // Loaded: the status field shows the shop's first status.
    ASSERT_TRUE(waitUntil([&] { return !editor->field(u"status"_s)->text().isEmpty(); }, 8000));
    EXPECT_EQ(customer->text(), QString());
    EXPECT_FALSE(editor->jobForSaving().customerId.has_value() && !editor->jobForSaving().customerId->isEmpty());

    // Into the empty field, its list opens with the newest customer on top; a click elsewhere picks nobody.
    QTest::mouseClick(customer->input(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return customer->suggestionsShown() && customer->cachedResult().has_value(); }));
    QTest::mouseClick(notes->input(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return notes->input()->hasFocus(); }));
    EXPECT_EQ(customer->text(), QString());
    EXPECT_EQ(editor->jobForSaving().customer, QString());
    EXPECT_FALSE(editor->jobForSaving().customerId.has_value() && !editor->jobForSaving().customerId->isEmpty());
    stack.pop();
}

// Every text a page shows or announces: labels, buttons with their tips and names, actions, fields' hints and the
// headers of its lists.
QStringList shownTexts(const QWidget *page)
{
    QStringList texts;
    for (const QLabel *label : page->findChildren<QLabel *>())
        texts << label->text();
    for (const QAbstractButton *button : page->findChildren<QAbstractButton *>())
        texts << button->text() << button->toolTip() << button->accessibleName();
    for (const QAction *action : page->findChildren<QAction *>())
        texts << action->text() << action->toolTip();
    for (const QLineEdit *line : page->findChildren<QLineEdit *>())
        texts << line->placeholderText() << line->accessibleName();
    for (const QAbstractItemView *view : page->findChildren<QAbstractItemView *>()) {
        if (const QAbstractItemModel *model = view->model())
            for (int column = 0; column < model->columnCount(); ++column)
                texts << model->headerData(column, Qt::Horizontal).toString();
    }
    texts.removeAll(QString());
    return texts;
}

// The counter works in German: no page of the home screen shows or announces the English words the application
// once used for its own parts ("Email", "Logout", "Quick Mode", ...).
TEST_F(JobsPageTest, EveryHomePageSpeaksGerman)
{
    static const QRegularExpression english(
        uR"(\b(Email|Emails|Logout|Login|Quick Mode|Kiosk Mode|SMTP Client|SMTP Server|Third Party|Password)\b)"_s);
    for (const HomeStatus status : kAllHomeStatuses) {
        SCOPED_TRACE(static_cast<int>(status));
        std::unique_ptr<QWidget> page(createHomePage(status, context(), nullptr));
        if (!page)
            continue;
        page->resize(1400, 900);
        page->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(page.get()));
        QStringList texts;
        ASSERT_TRUE(waitUntil([&] { return !(texts = shownTexts(page.get())).isEmpty(); }));
        const QStringList found = texts.filter(english);
        EXPECT_TRUE(found.isEmpty()) << found.join(u" | "_s).toStdString();
    }
}

} // namespace
