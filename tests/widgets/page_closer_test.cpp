/*
 * Closes pages on a small stack, with and without a hook that stands in for popping. PageCloser
 * remembers that it has closed, so later calls do nothing, whichever page they name; leavePage
 * keeps no such memory and acts on each call. The last test covers a label that calls its handler
 * for left clicks only.
 */
#include "widgets/clickable_label.h"
#include "widgets/page_closer.h"
#include "widgets/page_stack.h"

#include <QCoreApplication>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvalind;

namespace {

struct Stack
{
    // The body runs after the members below are initialised, so the three pages already exist. The
    // root counts towards the depth: it is 3 here and 2 after one pop.
    Stack()
    {
        stack.setRoot(root);
        stack.pushPage(below);
        stack.pushPage(page);
    }
    PageStack stack;
    QWidget *root = new QWidget;
    QWidget *below = new QWidget;
    QPointer<QWidget> page = new QWidget;
};

} // namespace

TEST(PageCloserTest, WithoutHookPopsThePageOnceAndNeverThePageBelow)
{
    Stack s;
    PageCloser closer;
    EXPECT_FALSE(closer.closing());
    closer.close(s.page, {});
    EXPECT_TRUE(closer.closing());
    EXPECT_EQ(s.stack.top(), s.below);
    EXPECT_EQ(s.stack.depth(), 2);
    // A back press arriving after the save closed the page: the page below stays.
    closer.close(s.below, {});
    EXPECT_EQ(s.stack.top(), s.below);
    EXPECT_EQ(s.stack.depth(), 2);
}

TEST(PageCloserTest, AGivenHookIsCalledOnceInsteadOfPopping)
{
    Stack s;
    PageCloser closer;
    int calls = 0;
    const auto hook = [&calls] { ++calls; };
    closer.close(s.page, hook);
    closer.close(s.page, hook);
    EXPECT_EQ(calls, 1);
    // With a hook the page stays on the stack; leaving it is then up to the hook.
    EXPECT_EQ(s.stack.top(), s.page.data());
}

TEST(PageCloserTest, LeavePageHasNoGuardAndNeedsNoStack)
{
    Stack s;
    int calls = 0;
    leavePage(s.page, [&calls] { ++calls; });
    leavePage(s.page, [&calls] { ++calls; });
    EXPECT_EQ(calls, 2);
    leavePage(s.page, {});
    EXPECT_EQ(s.stack.top(), s.below);

    // Outside any stack there is nothing to pop, and the page is left alone.
    QPointer<QWidget> loose = new QWidget;
    leavePage(loose, {});
    QCoreApplication::processEvents();
    EXPECT_FALSE(loose.isNull());
    // The page was never given a parent or a stack, so the test has to delete it.
    delete loose;
}

TEST(ClickableLabelTest, OnlyALeftClickCalls)
{
    ClickableLabel label;
    label.resize(80, 20);
    int clicks = 0;
    QTest::mouseClick(&label, Qt::LeftButton); // no handler yet: nothing to call
    label.onClick = [&clicks] { ++clicks; };
    QTest::mouseClick(&label, Qt::RightButton);
    QTest::mouseClick(&label, Qt::MiddleButton);
    EXPECT_EQ(clicks, 0);
    QTest::mouseClick(&label, Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}
