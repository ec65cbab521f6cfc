// The fault page and the fault editor's route as the application wires them: the home screen's page lists
// the shop's faults and follows their changes, its add button pushes the editor onto the page stack, and a
// caller that opens the route with closeOnSave gets the page closed by the save and the new fault in the
// cache.
#include "app/pages/home_page_factory.h"
#include "app/routes/editor_routes.h"
#include "components/container_icon_button.h"
#include "components/custom_app_bar.h"
#include "components/custom_data_table.h"
#include "components/custom_text_field.h"
#include "features/errors/error_fixture.h"
#include "features/errors/screens/add_error_screen.h"
#include "features/errors/screens/errors_screen.h"
#include "widgets/page_stack.h"

#include <QLineEdit>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

class ErrorsPageTest : public ErrorCatalogueTest
{
protected:
    void SetUp() override
    {
        ErrorCatalogueTest::SetUp();
        m_stack = std::make_unique<PageStack>();
        m_stack->resize(1300, 900);
    }
    void TearDown() override
    {
        m_stack.reset();
        ErrorCatalogueTest::TearDown();
    }

    HomePageContext context() const { return {nullptr, nullptr, nullptr, scope()}; }

    std::unique_ptr<PageStack> m_stack;
};

TEST_F(ErrorsPageTest, TheHomePageListsFaultsAndItsEditorOpensOnTheStack)
{
    stored(2, u"Akku"_s);
    stored(1, u"Display"_s);
    auto *list = qobject_cast<ErrorsScreen *>(createHomePage(HomeStatus::errors, context(), nullptr));
    ASSERT_NE(list, nullptr) << "the fault page is no placeholder any more";
    m_stack->setRoot(list);
    m_stack->show();
    ASSERT_TRUE(waitUntil([&] { return list->table()->model()->rowCount() == 2; }));
    EXPECT_EQ(list->table()->model()->index(0, 1).data().toString(), u"Display"_s);

    // The page follows the catalogue's changes.
    stored(3, u"Kamera"_s);
    ASSERT_TRUE(waitUntil([&] { return list->table()->model()->rowCount() == 3; }));

    QTest::mouseClick(list->table()->addButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return m_stack->depth() == 2; }));
    auto *editor = qobject_cast<AddErrorScreen *>(m_stack->top());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->appBar()->title(), u"Fehler anlegen"_s);
    editor->indexField()->setText(u"4"_s);
    editor->nameField()->setText(u"Mikrofon"_s);
    ASSERT_TRUE(editor->save());
    ASSERT_TRUE(waitUntil([&] { return editor->appBar()->title() == u"Fehler bearbeiten"_s; }));
    EXPECT_EQ(m_stack->depth(), 2) << "the list's editor stays open after a save";

    // Escape leaves the editor; the list shows the new fault.
    QTest::keyClick(editor->nameField()->lineEdit(), Qt::Key_Escape);
    ASSERT_TRUE(waitUntil([&] { return m_stack->depth() == 1 && list->table()->model()->rowCount() == 4; }));
    EXPECT_EQ(list->table()->model()->index(3, 1).data().toString(), u"Mikrofon"_s);
}

TEST_F(ErrorsPageTest, TheRouteWithCloseOnSaveLeavesTheCreatedFaultInTheCache)
{
    auto *root = new QWidget;
    m_stack->setRoot(root);
    m_stack->show();
    const RouteToError route = errorRoute(context());
    ASSERT_TRUE(route) << "the fault editor is part of the application";

    bool finished = false;
    const auto run = [&](ErrorRouteArguments arguments) -> QCoro::Task<> {
        co_await route(root, std::move(arguments));
        finished = true;
    };
    ErrorRouteArguments create{.closeOnSave = true};
    QCoro::Task<> running = run(create);
    ASSERT_TRUE(waitUntil([&] { return m_stack->depth() == 2; }));
    auto *editor = qobject_cast<AddErrorScreen *>(m_stack->top());
    ASSERT_NE(editor, nullptr);
    editor->indexField()->setText(u"7"_s);
    editor->nameField()->setText(u"Rückkamera"_s);
    ASSERT_TRUE(editor->save());
    ASSERT_TRUE(waitUntil([&] { return finished; })) << "the route completes when the save has closed the page";
    EXPECT_EQ(m_stack->depth(), 1);
    const std::optional<Error> created = cache().get<Error>(cache_keys::createdError);
    ASSERT_TRUE(created.has_value());
    const QList<Error> all = await(m_errors->listAllErrorsLocal());
    ASSERT_EQ(all.size(), 1);
    EXPECT_EQ(created->id, all.front().id);
    EXPECT_EQ(created->name, u"Rückkamera"_s);

    // Opened for a stored fault, the back control leaves without saving and the route completes too; the
    // fault created before is no longer in the cache, so the caller does not take it for a new one.
    finished = false;
    ErrorRouteArguments edit{.error = all.front()};
    running = run(edit);
    ASSERT_TRUE(waitUntil([&] { return m_stack->depth() == 2; }));
    editor = qobject_cast<AddErrorScreen *>(m_stack->top());
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->nameField()->text(), u"Rückkamera"_s);
    QTest::mouseClick(editor->appBar()->backButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return finished; }));
    EXPECT_EQ(m_stack->depth(), 1);
    EXPECT_FALSE(cache().get<Error>(cache_keys::createdError).has_value());
}

} // namespace
