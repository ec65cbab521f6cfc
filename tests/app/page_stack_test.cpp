/*
 * Checks that a coroutine awaiting a push on the page stack resumes once its page is gone, however
 * it goes. The fixture's push starts such a frame, which reports through a shared Waiter. The
 * parameterized test then ends the page in different ways, and the last test lets one resumed
 * frame destroy the stack under another. Resumption arrives through the event loop, so both poll
 * for it.
 */
#include "support/wait_until.h"
#include "widgets/page_stack.h"

#include <QPointer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace corvalind;
using namespace corvalind::testing;

namespace {

// What a frame that awaited a push saw when it resumed.
struct Waiter
{
    bool resumed = false;
    bool stackAliveAtResume = false;
    std::function<void()> afterResume{};
};

QCoro::Task<> awaitPush(PageStack *stack, QWidget *page, std::shared_ptr<Waiter> waiter)
{
    // Turns null when the stack is destroyed, which the raw pointer could not tell after the
    // await.
    QPointer<PageStack> guard(stack);
    co_await stack->push(page);
    waiter->resumed = true;
    waiter->stackAliveAtResume = !guard.isNull();
    // Runs last, once both flags are recorded, because it may delete the stack.
    if (waiter->afterResume)
        waiter->afterResume();
}

class PageStackTest : public ::testing::Test
{
protected:
    // A test that destroyed the stack leaves the QPointer null, and deleting null does nothing.
    void TearDown() override { delete stack.data(); }

    std::shared_ptr<Waiter> push(QWidget *page)
    {
        auto waiter = std::make_shared<Waiter>();
        // The task is dropped on purpose: a QCoro task starts at once and its frame lives on until
        // it finishes.
        awaitPush(stack, page, waiter);
        return waiter;
    }

    QPointer<PageStack> stack = new PageStack;
};

struct EndCase
{
    const char *name;
    std::function<void(QPointer<PageStack> &stack, QWidget *page)> end;
    bool stackSurvives;
};

class AnAwaitedPush
    : public PageStackTest
    , public ::testing::WithParamInterface<EndCase>
{ };

TEST_P(AnAwaitedPush, ResumesItsFrameOnceThePageLeaves)
{
    stack->setRoot(new QWidget);
    auto *page = new QWidget;
    const auto waiter = push(page);
    ASSERT_EQ(stack->top(), page);
    ASSERT_FALSE(waiter->resumed);

    GetParam().end(stack, page);

    // The awaited signal is delivered queued; the frame of a destroyed stack never resumed while it awaited
    // the stack's own signal, which died with the stack.
    ASSERT_TRUE(waitUntil([&] { return waiter->resumed; }, 2000));
    EXPECT_EQ(waiter->stackAliveAtResume, GetParam().stackSurvives)
        << "a frame resumes after the stack's destruction, never in the middle of it";
    if (GetParam().stackSurvives) {
        EXPECT_EQ(stack->depth(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(
    PageStack, AnAwaitedPush,
    ::testing::Values(
        EndCase{"popped", [](QPointer<PageStack> &stack, QWidget *) { stack->pop(); }, true},
        EndCase{"popped_with_the_page_below",
                [](QPointer<PageStack> &stack, QWidget *page) {
                    // Depth goes from 2 to 3 here; popping the lower page must take this one
                    // along, back to 1.
                    stack->pushPage(new QWidget);
                    stack->popPage(page);
                },
                true},
        EndCase{"replaced_by_a_new_root", [](QPointer<PageStack> &stack, QWidget *) { stack->setRoot(new QWidget); },
                true},
        EndCase{"page_deleted_by_its_owner", [](QPointer<PageStack> &, QWidget *page) { delete page; }, true},
        EndCase{"stack_destroyed", [](QPointer<PageStack> &stack, QWidget *) { delete stack.data(); }, false}),
    [](const auto &testCase) { return std::string(testCase.param.name); });

TEST_F(PageStackTest, AFrameThatDestroysTheStackOnResumeDoesNotStrandTheOthers)
{
    stack->setRoot(new QWidget);
    auto *lower = new QWidget;
    auto *upper = new QWidget;
    const auto lowerWaiter = push(lower);
    const auto upperWaiter = push(upper);
    upperWaiter->afterResume = [this] { delete stack.data(); };

    // Removes both pages, so both frames are due to resume; the upper one's callback then deletes
    // the stack.
    stack->popPage(lower);

    ASSERT_TRUE(waitUntil([&] { return upperWaiter->resumed && lowerWaiter->resumed; }, 2000));
    EXPECT_TRUE(stack.isNull());
}

} // namespace
