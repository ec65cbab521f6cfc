// The page plumbing every editor shares: the back arrow and Escape of an editor page, and closing the window,
// ask "Änderungen verwerfen?" while the page holds unsaved changes; "Weiter bearbeiten" keeps the page, "Verwerfen"
// goes on; an unchanged page goes at once.

#include "components/custom_app_bar.h"
#include "components/leave_question.h"
#include "features/authentication/screens/sign_in_screen.h"
#include "shell_fixture.h"
#include "support/screen_probes.h"
#include "widgets/page_closer.h"
#include "widgets/page_stack.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvalind::testing {
namespace {

using namespace Qt::StringLiterals;

// An editor page as the editors build theirs: the bar with its back arrow, Escape, one field and the check
// that compares the field with the text it was opened with.
struct EditorPage
{
    QPointer<QWidget> page;
    QLineEdit *field = nullptr;
    CustomAppBar *bar = nullptr;
};

EditorPage pushEditor(PageStack *stack, const QString &stored)
{
    EditorPage editor;
    editor.page = new QWidget;
    auto *layout = new QVBoxLayout(editor.page);
    QWidget *page = editor.page;
    editor.bar = editorAppBar(page, u"Gerät bearbeiten"_s, {}, [page] { leavePage(page, {}); });
    layout->addWidget(editor.bar);
    editor.field = new QLineEdit(stored, page);
    layout->addWidget(editor.field);
    leaveOnEscape(page, askingLeave(page, [page] { leavePage(page, {}); }));
    QLineEdit *field = editor.field;
    setUnsavedCheck(page, [field, stored] { return field->text() != stored; });
    stack->pushPage(page);
    return editor;
}

class LeaveEditorTest : public ShellTest
{
protected:
    // The window with its gate settled on the sign-in page: a gate that answers later resets the page stack and
    // would take the editors pushed meanwhile with it.
    void startSettled()
    {
        startApplication();
        ASSERT_NE(waitForPage<WelcomeScreen>(), nullptr);
    }
};

TEST_F(LeaveEditorTest, BackAndEscapeAskOnlyWhileThePageHoldsChanges)
{
    startSettled();
    PageStack *stack = view().pages();
    struct Case
    {
        const char *name;
        std::function<void(const EditorPage &)> leave;
    };
    const Case cases[] = {
        {"back arrow", [](const EditorPage &editor) { editor.bar->backButton()->click(); }},
        {"Escape",
         [](const EditorPage &editor) {
             // A shortcut fires only in the active window; an answered question may have left none active.
             QApplication::setActiveWindow(editor.field->window());
             QTest::keyClick(editor.field, Qt::Key_Escape);
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int depth = stack->depth();
        EditorPage unchanged = pushEditor(stack, u"iPhone 13"_s);
        c.leave(unchanged);
        EXPECT_FALSE(dialogShown()) << "nothing to lose, nothing asked";
        EXPECT_EQ(stack->depth(), depth);

        EditorPage editor = pushEditor(stack, u"iPhone 13"_s);
        editor.field->setFocus();
        QTest::keyClicks(editor.field, u" Pro"_s);
        EXPECT_EQ(stack->topmostUnsavedPage(), editor.page.data());
        c.leave(editor);
        EXPECT_EQ(answerQuestion(false), leave_question::kHeading);
        ASSERT_EQ(stack->top(), editor.page.data()) << "Weiter bearbeiten keeps the page";
        EXPECT_EQ(editor.field->text(), u"iPhone 13 Pro"_s);
        c.leave(editor);
        EXPECT_EQ(answerQuestion(true), leave_question::kHeading);
        EXPECT_EQ(stack->depth(), depth) << "Verwerfen leaves";
    }
}

TEST_F(LeaveEditorTest, ClosingTheWindowAsksForTheTopmostChangedEditor)
{
    startSettled();
    PageStack *stack = view().pages();
    EditorPage below = pushEditor(stack, u"Akku"_s);
    below.field->setText(u"Akku schwach"_s);
    pushEditor(stack, u"Display"_s);
    EXPECT_EQ(stack->topmostUnsavedPage(), below.page.data()) << "the top page is unchanged";

    view().close();
    EXPECT_EQ(answerQuestion(false), leave_question::kHeading);
    EXPECT_TRUE(view().isVisible()) << "Weiter bearbeiten keeps the window";
    EXPECT_EQ(below.field->text(), u"Akku schwach"_s);

    view().close();
    EXPECT_EQ(answerQuestion(true), leave_question::kHeading);
    EXPECT_TRUE(waitUntil([&] { return !view().isVisible(); }));
}

TEST_F(LeaveEditorTest, AWindowWithoutChangesClosesAtOnce)
{
    startSettled();
    pushEditor(view().pages(), u"Kamera"_s);
    view().close();
    EXPECT_FALSE(dialogShown());
    EXPECT_FALSE(view().isVisible());
}

} // namespace
} // namespace corvalind::testing
