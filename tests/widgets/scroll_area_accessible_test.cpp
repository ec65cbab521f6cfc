// A scroll area as a screen reader asks about it: the child count read first, then one index at a time, with the
// page changing in between.
#include "support/wait_until.h"
#include "widgets/scroll_area_accessible.h"

#include <QAccessible>
#include <QAccessibleInterface>
#include <QListView>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextEdit>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

using namespace corvalind;
using namespace corvalind::testing;
using namespace Qt::StringLiterals;

namespace {

class ScrollAreaAccessibleTest : public ::testing::Test
{
protected:
    void SetUp() override { installScrollAreaAccessible(); }
    // Accessibility factories are registered for the whole process. Removing this one keeps it
    // from answering for scroll areas in tests that run afterwards.
    void TearDown() override { QAccessible::removeFactory(&scrollAreaAccessible); }

    // A named area 300 by 200 with content that needs its vertical scroll bar, shown and laid out.
    std::unique_ptr<QScrollArea> tallArea()
    {
        auto area = std::make_unique<QScrollArea>();
        area->setAccessibleName(u"Schritte"_s);
        auto *content = new QWidget;
        content->resize(200, 2000);
        area->setWidget(content);
        area->resize(300, 200);
        area->show();
        // An ASSERT macro returns without a value and would not compile in a function that returns
        // a pointer, hence EXPECT. The content is 2000 high in an area of 200 but only 200 wide in
        // one of 300, so just the vertical bar is needed.
        EXPECT_TRUE(waitUntil([&] { return area->verticalScrollBar()->isVisible(); }));
        return area;
    }

    static QWidget *childObject(QAccessibleInterface *iface, int index)
    {
        QAccessibleInterface *child = iface->child(index);
        // A null result means either no child at this index or a child whose object is not a
        // widget.
        return child ? qobject_cast<QWidget *>(child->object()) : nullptr;
    }
};

struct Leaving
{
    const char *how;
    std::function<void(QScrollArea &)> leave;
};

TEST_F(ScrollAreaAccessibleTest, AnIndexCountedBeforeTheScrollBarHidAnswersNothing)
{
    // The bar disappears for a different reason each time: by policy, because 50 fits into 200,
    // and because 2400 exceeds the content's 2000. The area comes in as an argument since every
    // way gets a fresh one.
    const Leaving ways[] = {
        {"the scroll bar switched off",
         [](QScrollArea &area) { area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff); }},
        {"the content shrunk", [](QScrollArea &area) { area.widget()->resize(200, 50); }},
        {"the area grown", [](QScrollArea &area) { area.resize(300, 2400); }},
    };
    for (const Leaving &way : ways) {
        SCOPED_TRACE(way.how);
        const std::unique_ptr<QScrollArea> area = tallArea();
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(area.get());
        ASSERT_NE(iface, nullptr);
        const int counted = iface->childCount();
        // The two are the viewport and the container widget that Qt puts around the vertical
        // scroll bar, which is why the bar's parent is compared and not the bar.
        ASSERT_EQ(counted, 2);
        EXPECT_EQ(childObject(iface, 1), area->verticalScrollBar()->parentWidget());

        way.leave(*area);
        ASSERT_TRUE(waitUntil([&] { return !area->verticalScrollBar()->isVisible(); }));
        // This is the index a reader would still hold from its earlier count: 2 - 1 = 1. The same
        // interface has to answer null from the area's present state, not from what it counted
        // before.
        EXPECT_EQ(iface->child(counted - 1), nullptr);
        EXPECT_EQ(iface->childCount(), 1);
        EXPECT_EQ(childObject(iface, 0), area->viewport());
    }
}

TEST_F(ScrollAreaAccessibleTest, TheShownPartsComeOutInOrderAndFindTheirPlaceAgain)
{
    const std::unique_ptr<QScrollArea> area = tallArea();
    // Content wider than 300 brings up the horizontal bar as well, and the corner widget has its
    // place where the two bars meet.
    area->widget()->resize(2000, 2000);
    auto *corner = new QWidget;
    area->setCornerWidget(corner);
    ASSERT_TRUE(waitUntil([&] { return area->horizontalScrollBar()->isVisible() && corner->isVisible(); }));
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(area.get());
    ASSERT_NE(iface, nullptr);
    EXPECT_EQ(iface->role(), QAccessible::Client);
    EXPECT_EQ(iface->text(QAccessible::Name), u"Schritte"_s);
    EXPECT_TRUE(iface->isValid());

    // The expected order is viewport, horizontal bar, vertical bar, corner, so the vertical bar's
    // container has index 2, which is used again further down.
    const QList<QWidget *> parts = {area->viewport(), area->horizontalScrollBar()->parentWidget(),
                                    area->verticalScrollBar()->parentWidget(), corner};
    ASSERT_EQ(iface->childCount(), parts.size());
    for (int index = 0; index < parts.size(); ++index) {
        SCOPED_TRACE(index);
        QAccessibleInterface *child = iface->child(index);
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->object(), parts.at(index));
        EXPECT_EQ(iface->indexOfChild(child), index);
        ASSERT_NE(child->parent(), nullptr);
        EXPECT_EQ(child->parent()->object(), area.get());
        const QRect box = child->rect();
        // rect() and childAt() both work in screen coordinates. The pointers themselves are
        // compared, so asking by position must return the same interface object as asking by
        // index.
        EXPECT_EQ(iface->childAt(box.center().x(), box.center().y()), child);
    }
    EXPECT_EQ(iface->child(-1), nullptr);
    EXPECT_EQ(iface->child(parts.size()), nullptr);
    // The content widget sits inside the viewport, one level too deep to be a direct child of the
    // area.
    EXPECT_EQ(iface->indexOfChild(QAccessible::queryAccessibleInterface(area->widget())), -1);
    // The scroll bar itself one level down, as Qt places it.
    QAccessibleInterface *bar = iface->child(2)->child(0);
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->role(), QAccessible::ScrollBar);

    area->hide();
    // Children of a hidden window do not count as visible, so both bars and the corner drop out.
    // The viewport remains as the single child whether it is shown or not.
    EXPECT_EQ(iface->childCount(), 1);
    EXPECT_EQ(iface->child(1), nullptr);
    EXPECT_EQ(iface->childAt(0, 0), nullptr);
}

TEST_F(ScrollAreaAccessibleTest, ItemViewsAndTextEditsKeepTheirOwnInterfaces)
{
    QListView list;
    QTextEdit text;
    QPlainTextEdit plain;
    // These three classes inherit from QAbstractScrollArea too, so the factory has to pass them
    // over. Otherwise a reader would lose the list role and the text interface through which it
    // reads the contents.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&list)->role(), QAccessible::List);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&text)->role(), QAccessible::EditableText);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&plain)->role(), QAccessible::EditableText);
    EXPECT_NE(QAccessible::queryAccessibleInterface(&text)->textInterface(), nullptr);
}

} // namespace
