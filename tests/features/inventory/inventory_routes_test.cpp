// The stock pages as the application wires them: the home page's inventory entry is the product list, a piece's
// delivery opens on the page stack (the job editor's parts dialog asks for it by the piece's id), and a search
// answered late never replaces the newer one.
#include "app/pages/home_page_factory.h"
#include "app/routes/inventory_routes.h"
#include "features/inventory/inventory_fixture.h"
#include "features/inventory/screens/part_details_screen.h"
#include "features/inventory/screens/parts_screen.h"
#include "widgets/page_stack.h"

#include <QTableWidget>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include <chrono>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

// The shop's part repository whose search for one text answers late.
class LateSearch : public AppwritePartRepository
{
public:
    LateSearch(ScopePtr scope, QString late)
        : AppwritePartRepository(std::move(scope))
        , m_late(std::move(late))
    { }

    QCoro::Task<RecordPage<Part>> queryParts(QString text, PartQueryOptions options) override
    {
        if (text == m_late)
            co_await QCoro::sleepFor(std::chrono::milliseconds(400));
        co_return co_await AppwritePartRepository::queryParts(std::move(text), std::move(options));
    }

private:
    QString m_late;
};

class InventoryRoutesTest : public InventoryTest
{
protected:
    void SetUp() override
    {
        InventoryTest::SetUp();
        m_stack = std::make_unique<PageStack>();
        m_stack->resize(1300, 900);
    }
    void TearDown() override
    {
        m_stack.reset();
        InventoryTest::TearDown();
    }

    HomePageContext context() const { return {nullptr, nullptr, nullptr, scope()}; }

    std::unique_ptr<PageStack> m_stack;
};

TEST_F(InventoryRoutesTest, TheHomePageListsProductsAndAPieceOpensItsDelivery)
{
    const DeliveryResult stock = delivered(product(u"A-1"_s, u"Akku"_s), 2, u"LS-4"_s);
    auto *list = qobject_cast<PartsScreen *>(createHomePage(HomeStatus::inventory, context(), nullptr));
    ASSERT_NE(list, nullptr) << "the inventory page is no placeholder any more";
    m_stack->setRoot(list);
    m_stack->show();
    ASSERT_TRUE(waitUntil([&] { return list->table()->model()->rowCount() == 1; }));

    // The job editor's parts dialog names the piece by its id.
    pieceDeliveryRoute(context())(list, stock.pieces.first().id);
    ASSERT_TRUE(waitUntil([&] { return m_stack->depth() == 2; }));
    auto *details = qobject_cast<PartDetailsScreen *>(m_stack->top());
    ASSERT_NE(details, nullptr);
    ASSERT_TRUE(waitUntil([&] { return details->table()->rowCount() == 2; }));
    m_stack->pop();
    EXPECT_EQ(m_stack->depth(), 1);
}

TEST_F(InventoryRoutesTest, ALateSearchAnswerNeverReplacesTheNewerOne)
{
    delivered(product(u"A-1"_s, u"Akku"_s), 1);
    delivered(product(u"D-1"_s, u"Display"_s), 1);
    auto bloc = std::make_shared<PartBloc>(m_devices, std::make_shared<LateSearch>(scope(), u"a"_s));
    bloc->add(part_list::LoadPart{.query = u"a"_s});
    bloc->add(part_list::LoadPart{.query = u"akku"_s});
    ASSERT_TRUE(waitUntil([&] { return bloc->isIdle(); }, 5000));
    EXPECT_EQ(bloc->state().query, u"akku"_s);
    ASSERT_TRUE(bloc->state().data);
    ASSERT_EQ(bloc->state().data->size(), 1);
    EXPECT_EQ(bloc->state().data->first().partNumber, u"A-1"_s);
    bloc->close();
}

} // namespace
