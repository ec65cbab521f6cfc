// The customers page and the customer route as the application wires them, for a signed-in shop owner: the
// page counts with the shop's counter, its add button pushes the editor onto the page stack, and the list
// reloads when the editor closes.
#include "app/pages/customers_page.h"
#include "app/pages/home_page_factory.h"
#include "app/routes/editor_routes.h"
#include "components/container_icon_button.h"
#include "components/custom_app_bar.h"
#include "components/custom_data_table.h"
#include "components/custom_text_field.h"
#include "features/customers/screens/add_customer_screen.h"
#include "features/shell/blocs/home_bloc.h"
#include "features/shell/blocs/my_user_bloc.h"
#include "features/shell/blocs/store_bloc.h"
#include "repositories/customer_repository/appwrite_customer_repository.h"
#include "repositories/statistics_repository/appwrite_statistics_repository.h"
#include "repositories/store_repository/appwrite_store_repository.h"
#include "repositories/user_repository/appwrite_user_repository.h"
#include "support/catalogue_fixture.h"
#include "widgets/page_stack.h"

#include <QLabel>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

class CustomersPageTest : public CatalogueTest
{
protected:
    void SetUp() override
    {
        CatalogueTest::SetUp();
        m_store = std::make_shared<StoreBloc>(std::make_shared<AppwriteStatisticsRepository>(scope()),
                                              std::make_shared<AppwriteStoreRepository>(scope()));
        m_store->add(store::GetStore{});
        ASSERT_TRUE(waitUntil([&] { return m_store->state().store.has_value(); }));
        m_user = std::make_shared<MyUserBloc>(std::make_shared<AppwriteUserRepository>(scope()));
        m_user->add(my_user::GetMyUser{});
        m_home = std::make_shared<HomeBloc>(
            [](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
        ASSERT_TRUE(waitUntil([&] { return m_user->state().user.has_value(); }));
    }
    void TearDown() override
    {
        m_stack.reset();
        m_store->close();
        m_user->close();
        m_home->close();
        CatalogueTest::TearDown();
    }

    HomePageContext context() const { return {m_store, m_user, m_home, scope()}; }

    std::shared_ptr<StoreBloc> m_store;
    std::shared_ptr<MyUserBloc> m_user;
    std::shared_ptr<HomeBloc> m_home;
    std::unique_ptr<PageStack> m_stack;
};

TEST_F(CustomersPageTest, TheHomePageListsCustomersAndTheEditorOpensOnTheStack)
{
    AppwriteCustomerRepository customers(scope());
    Customer first = Customer::empty();
    first.firstName = u"Erika"_s;
    first.lastName = u"Muster"_s;
    first.category = u"Person"_s;
    await(customers.createCustomer(first));
    // The shop state follows its document: the counter the page counts with has taken the new customer.
    ASSERT_TRUE(waitUntil([&] { return m_store->state().store->customerCount == 1; }));

    m_stack = std::make_unique<PageStack>();
    m_stack->resize(1300, 900);
    QWidget *page = createHomePage(HomeStatus::customers, context(), nullptr);
    auto *list = qobject_cast<CustomersScreen *>(page);
    ASSERT_NE(list, nullptr) << "the customers page is no placeholder any more";
    m_stack->setRoot(list);
    m_stack->show();
    ASSERT_TRUE(waitUntil([&] { return list->table()->model()->rowCount() == 1; }));
    // Without a search the count is the shop's counter as the store state holds it.
    EXPECT_EQ(list->table()->countLabel()->text(), u"Kunden (%1)"_s.arg(m_store->state().store->customerCount));

    // The add button opens a new customer's editor on the stack; saving creates the customer.
    QTest::mouseClick(list->table()->addButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return m_stack->depth() == 2; }));
    auto *editor = qobject_cast<AddCustomerScreen *>(m_stack->top());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->appBar()->title(), u"Kunde anlegen"_s);
    editor->field(u"Vorname"_s)->setText(u"Hans"_s);
    editor->field(u"Nachname"_s)->setText(u"Neu"_s);
    ASSERT_TRUE(editor->saveCustomer(false));
    ASSERT_TRUE(waitUntil([&] { return editor->appBar()->title() == u"Kunde bearbeiten"_s; }));

    // Back: the editor goes and the list shows the new customer (its first page reloaded).
    QTest::mouseClick(editor->appBar()->backButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return m_stack->depth() == 1 && list->table()->model()->rowCount() == 2; }));
}

} // namespace
