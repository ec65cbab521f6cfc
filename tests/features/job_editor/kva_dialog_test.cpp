// The estimate editor on screen: its group buttons, drag and keyboard moves change the groups it saves; a
// decided estimate stays as it is; saving asks about the status only where that changes something.
#include "components/custom_text_field.h"
#include "components/theme.h"
#include "features/job_editor/dialogs/kva/kva_dialog.h"
#include "features/job_editor/dialogs/kva/kva_group_list.h"
#include "features/job_editor/dialogs/kva/kva_status_dialog.h"
#include "kva_dialog_fixture.h"
#include "support/await_task.h"

#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QToolButton>

namespace corvalind {
namespace {

using namespace Qt::StringLiterals;
using testing::DialogHost;
using testing::press;
using testing::topContent;
using testing::topDialog;
using testing::waitUntil;

// Makes one group with a position per letter, each at 10.0 and without a second price. The letters
// let shapeOf show afterwards where each position ended up.
KvaGroup positions(const QString &letters, bool selected = false)
{
    KvaGroup group;
    for (const QChar letter : letters)
        group.append({QString(letter), 10.0, std::nullopt, selected});
    return group;
}

// An estimate that was saved before, with version 1 where a new one has 0. It always has one
// optional group, so changes to the required groups happen beside another list.
Kva storedKva(StatusType type, QList<KvaGroup> required)
{
    Kva kva;
    kva.id = u"kva-1"_s;
    kva.version = 1;
    kva.statusType = type;
    kva.requiredPositions = std::move(required);
    kva.optionalPositions = {positions(u"x"_s)};
    return kva;
}

// Writes the groups as letters with a bar between them: a group of a and b followed by a group of
// c reads ab|c. One comparison then covers the order of the groups, their members and the order
// inside each.
QString shapeOf(const QList<KvaGroup> &groups)
{
    QStringList shape;
    for (const KvaGroup &group : groups) {
        QString letters;
        for (const KvaPosition &position : group)
            letters += position.d;
        shape << letters;
    }
    return shape.join(u'|');
}

class KvaDialogScreen : public DialogHost
{
protected:
    // The editor inside the host, laid out, so drops land where the rows are drawn.
    KVADialog *editor(KVADialogInputs inputs)
    {
        // The host owns the dialog, so tests need not delete it. The events are processed before
        // returning because the drop tests read the list's height at once.
        auto *dialog = new KVADialog(std::move(inputs), &m_host);
        dialog->resize(800, 1400);
        dialog->show();
        QApplication::processEvents();
        return dialog;
    }
    // Reads the estimate as the editor would save it now, without pressing save.
    static QString savedShape(KVADialog *dialog) { return shapeOf(dialog->builtKva().requiredPositions); }
    static void settle() { QApplication::processEvents(); }
};

// One estimate goes through all the ways of regrouping, each step starting from the shape the last
// one left. Groups and rows are looked up again by index every time, because the indexes follow
// the new order.
TEST_F(KvaDialogScreen, GroupButtonsDragAndKeysReshapeWhatIsSaved)
{
    KVADialog *dialog = editor(
        {.kva = storedKva(StatusType::kvaAsked, {positions(u"a"_s), positions(u"bc"_s), positions(u"d"_s)}),
         .advancedKva = true});
    KvaGroupList *list = dialog->requiredList();
    ASSERT_NE(list, nullptr);
    // Link button n joins group n with the one after it, so with three groups only 0 and 1 have
    // one.
    EXPECT_EQ(list->linkButton(2), nullptr) << "no link below the last group";
    EXPECT_TRUE(list->groupBlock(1)->styleSheet().contains(currentScheme().primary.name()))
        << "a group of two is marked in the primary colour";
    EXPECT_TRUE(list->groupBlock(0)->styleSheet().contains(QColor(Qt::gray).name()));

    // Joins a with bc and gives abc as the first group.
    QTest::mouseClick(list->linkButton(0), Qt::LeftButton);
    settle();
    EXPECT_EQ(savedShape(dialog), u"abc|d"_s);
    ASSERT_NE(list->unlinkButton(0, 1), nullptr);
    // The second index is the position after which the group is cut: cutting abc after index 1
    // leaves ab and c.
    QTest::mouseClick(list->unlinkButton(0, 1), Qt::LeftButton);
    settle();
    EXPECT_EQ(savedShape(dialog), u"ab|c|d"_s) << "unlinked after b";

    // A drop below the last row puts the dragged group at the end.
    const QPoint belowLast(10, list->height() - 1);
    list->dropGroup(0, belowLast);
    settle();
    EXPECT_EQ(savedShape(dialog), u"c|d|ab"_s);
    list->dropGroup(2, QPoint(10, 0));
    settle();
    EXPECT_EQ(savedShape(dialog), u"ab|c|d"_s) << "a drop above the first row puts it first";

    // Alt with an arrow key moves the group by one place, so the handle to press next is the one
    // at the new index.
    QTest::keyClick(list->dragHandle(0), Qt::Key_Down, Qt::AltModifier);
    settle();
    EXPECT_EQ(savedShape(dialog), u"c|ab|d"_s);
    EXPECT_TRUE(list->dragHandle(1)->hasFocus()) << "the moved group keeps the keyboard";
    QTest::keyClick(list->dragHandle(1), Qt::Key_Up, Qt::AltModifier);
    settle();
    EXPECT_EQ(savedShape(dialog), u"ab|c|d"_s);

    // The trailing button removes its position. In ab|c|d, row 0 of group 1 is c, the only one of
    // its group, so the group goes as well.
    QTest::mouseClick(list->positionRow(1, 0)->trailing(), Qt::LeftButton);
    settle();
    EXPECT_EQ(savedShape(dialog), u"ab|d"_s) << "removing the only position removes the group";
    QTest::mouseClick(list->positionRow(0, 0)->trailing(), Qt::LeftButton);
    settle();
    EXPECT_EQ(savedShape(dialog), u"b|d"_s);
    EXPECT_TRUE(list->groupBlock(0)->styleSheet().contains(QColor(Qt::gray).name()))
        << "a group left with one position turns grey";
}

// A drop as the desktop delivers it: the dragged group's list and index travel in the drag's data.
bool deliverDrop(KvaGroupList *from, int group, KvaGroupList *onto, const QPoint &at)
{
    QMimeData data;
    // The data names the source list by its address and the group by its index, separated by a
    // colon. This lets the receiving list tell its own groups from those of another list.
    data.setData(u"application/x-corvalind-kva-group"_s, u"%1:%2"_s.arg(quintptr(from)).arg(group).toLatin1());
    QDragEnterEvent enter(at, Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(onto, &enter);
    QDropEvent drop(at, Qt::MoveAction, &data, Qt::LeftButton, {});
    QApplication::sendEvent(onto, &drop);
    // The drop counts as taken only if the list accepted both the drag entering it and the drop
    // itself.
    return enter.isAccepted() && drop.isAccepted();
}

// The first drop shows that the delivered data works within one list. The two refused ones, one in
// each direction, then fail because of the foreign list and not because of a malformed drag.
TEST_F(KvaDialogScreen, DropsMoveGroupsOnlyWithinTheirOwnList)
{
    Kva kva = storedKva(StatusType::kvaAsked, {positions(u"a"_s), positions(u"b"_s), positions(u"c"_s)});
    kva.optionalPositions = {positions(u"x"_s), positions(u"y"_s)};
    KVADialog *dialog = editor({.kva = kva, .advancedKva = true});
    KvaGroupList *required = dialog->requiredList();
    KvaGroupList *optional = dialog->optionalList();
    EXPECT_TRUE(deliverDrop(required, 0, required, QPoint(10, required->height() - 1)));
    settle();
    EXPECT_EQ(savedShape(dialog), u"b|c|a"_s);
    EXPECT_FALSE(deliverDrop(optional, 0, required, QPoint(10, 0))) << "an optional group is no required one";
    EXPECT_FALSE(deliverDrop(required, 0, optional, QPoint(10, 0)));
    settle();
    // Both lists are checked, since a wrongly accepted drop could take a group from one and add it
    // to the other.
    EXPECT_EQ(savedShape(dialog), u"b|c|a"_s);
    EXPECT_EQ(shapeOf(dialog->builtKva().optionalPositions), u"x|y"_s);
}

// With no estimate given, the editor opens with one group holding one position, so row 0 of group
// 0 exists before anything is added.
TEST_F(KvaDialogScreen, TypedPricesAreTidiedAndSaved)
{
    KVADialog *dialog = editor({.advancedKva = true});
    KvaGroupList *list = dialog->requiredList();
    KvaPositionRow *row = list->positionRow(0, 0);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->price()->text(), u""_s) << "a new estimate's first price starts empty";
    QTest::keyClicks(row->description()->input(), u"Display"_s);
    // Typed with a point; Return rewrites it with a comma and two decimals, while the saved value
    // stays the number 12.5.
    QTest::keyClicks(row->price()->input(), u"12.5"_s);
    QTest::keyClick(row->price()->input(), Qt::Key_Return);
    EXPECT_EQ(row->price()->text(), u"12,50"_s);
    QTest::mouseClick(dialog->findChild<QToolButton *>(u"addRequiredGroup"_s), Qt::LeftButton);
    settle();
    KvaPositionRow *added = list->positionRow(1, 0);
    ASSERT_NE(added, nullptr);
    // Unlike the first position, an added one starts with a written price of 0,00.
    EXPECT_EQ(added->price()->text(), u"0,00"_s);
    EXPECT_TRUE(added->description()->input()->hasFocus()) << "the added position is ready for typing";
    // A second price may be negative here, in contrast to the simple form, whose price takes no
    // minus sign.
    QTest::keyClicks(added->secondPrice()->input(), u"-3"_s);
    QTest::keyClick(added->secondPrice()->input(), Qt::Key_Return);
    EXPECT_EQ(added->secondPrice()->text(), u"-3,00"_s);
    dialog->findChild<QRadioButton *>(u"netRadio"_s)->click();

    // A second price never touched stays none and does not turn into 0. The added position is kept
    // although its description is empty, with price 0.0 and second price -3.0.
    const Kva kva = dialog->builtKva();
    EXPECT_EQ(kva.requiredPositions,
              (QList<KvaGroup>{{{u"Display"_s, 12.5, std::nullopt, false}}, {{u""_s, 0.0, -3.0, false}}}));
    EXPECT_TRUE(kva.kvaNetto);
    EXPECT_EQ(kva.version, 0);
}

// Without groups the editor offers a single price and a description, which go into kvaPrice and
// kvaDescription while the required groups stay empty.
TEST_F(KvaDialogScreen, SimpleFormWhileTheShopUsesNoGroups)
{
    KVADialog *dialog = editor({.advancedKva = false});
    EXPECT_EQ(dialog->requiredList(), nullptr);
    ASSERT_NE(dialog->priceField(), nullptr);
    QTest::keyClicks(dialog->priceField()->input(), u"80"_s);
    QTest::keyClick(dialog->priceField()->input(), Qt::Key_Return);
    EXPECT_EQ(dialog->priceField()->text(), u"80,00"_s);
    EXPECT_TRUE(dialog->priceField()->lineEdit()->validator() != nullptr) << "no minus sign in the simple price";
    // One character over the limit the counter shows, which is enough to tell a warning from a
    // cut: all 1501 must still be in the saved estimate.
    QTest::keyClicks(dialog->descriptionField()->input(), QString(1501, u'x'));
    EXPECT_TRUE(dialog->descriptionField()->labelRowText().contains(u"1501 / 1500"_s))
        << "a long description is kept; only the counter warns";
    const Kva kva = dialog->builtKva();
    EXPECT_DOUBLE_EQ(kva.kvaPrice, 80.0);
    EXPECT_EQ(kva.kvaDescription.size(), 1501);
    EXPECT_TRUE(kva.requiredPositions.isEmpty());
}

TEST_F(KvaDialogScreen, ADecidedEstimateIsShownAsItWasDecided)
{
    // One position chosen by the customer and a group of two not chosen, so both tooltips and both
    // the link and the unlink button can be checked.
    Kva accepted = storedKva(StatusType::kvaAccepted, {{{u"a"_s, 10.0, std::nullopt, true}}, positions(u"bc"_s)});
    KVADialog *dialog = editor(
        {.kva = accepted, .advancedKva = true, .storeRepository = std::shared_ptr<StoreRepository>(), .launcher = {}});
    KvaGroupList *list = dialog->requiredList();
    EXPECT_FALSE(dialog->saveButton()->isActive());
    EXPECT_FALSE(list->positionRow(0, 0)->description()->input()->isEnabled());
    EXPECT_FALSE(list->linkButton(0)->isEnabled());
    EXPECT_FALSE(list->unlinkButton(1, 0)->isEnabled());
    EXPECT_FALSE(dialog->findChild<QRadioButton *>(u"netRadio"_s)->isEnabled());
    // The button that removes a position in an open estimate tells here whether the customer chose
    // it.
    EXPECT_EQ(list->positionRow(0, 0)->trailing()->toolTip(), u"Option vom\nKunden ausgewählt"_s);
    EXPECT_EQ(list->positionRow(1, 0)->trailing()->toolTip(), u"Option vom Kunden\nnicht ausgewählt"_s);

    // Drops and key moves do not pass through the disabled link buttons, so they have to be
    // refused on their own. An accepted one would change a|bc to bc|a.
    list->dropGroup(0, QPoint(10, list->height() - 1));
    QTest::keyClick(list->dragHandle(0), Qt::Key_Down, Qt::AltModifier);
    settle();
    EXPECT_EQ(savedShape(dialog), u"a|bc"_s);
    // The spy has to be in place before the keys are sent, or a finished signal would be missed.
    QSignalSpy finished(dialog, &KVADialog::finished);
    QTest::keyClick(dialog, Qt::Key_S, Qt::ControlModifier);
    settle();
    EXPECT_EQ(finished.count(), 0) << "Strg+S saves nothing";
}

// The question comes unless the job's chosen status is already the estimate's status. Saving goes
// through whichever answer is given: only Anpassen requests the status change, while Nicht
// anpassen and the close icon both save without it.
TEST_F(KvaDialogScreen, SavingAsksForTheStatusOnlyWhereItChangesSomething)
{
    const Status asked{.name = u"Kostenvoranschlag angelegt"_s, .type = StatusType::kvaAsked};
    const Status repair{.name = u"In Reparatur"_s, .type = StatusType::inRepair};
    Job job;
    job.id = u"job-1"_s;
    job.number = u"1042"_s;
    struct Case
    {
        const char *name;
        std::optional<Status> chosen;
        const char *answer; // the question's button, none when no question may come
        bool changeStatus;
    };
    const Case cases[] = {
        {"chosen status is not asked, Anpassen", repair, "adjustButton", true},
        {"no status chosen, Nicht anpassen", std::nullopt, "keepButton", false},
        {"no status chosen, close icon", std::nullopt, "closeButton", false},
        {"chosen status already asked", asked, nullptr, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The call returns a task while the dialog is still open, which lets the test press its
        // buttons before waiting for the result.
        auto task = showKVADialog(&m_host, {.job = job, .kvaStatus = asked, .chosenStatus = c.chosen});
        DialogWindow *window = topDialog();
        ASSERT_NE(window, nullptr);
        press(window, u"saveButton"_s);
        if (c.answer) {
            // Passing the editor's window makes the search wait for a different window on top;
            // otherwise it could look for the question inside the editor.
            auto *question = topContent<KVAStatusDialog>(window);
            ASSERT_NE(question, nullptr) << "the status question opens";
            press(question, QString::fromLatin1(c.answer));
        }
        // In the case without an answer, the click on save alone has to finish the task.
        const KVADialogResult result = testing::await(std::move(task));
        EXPECT_EQ(result.action, KVADialogResult::Action::saved);
        ASSERT_TRUE(result.kva.has_value());
        // The estimate takes its job id and status name from the inputs, even when the job's own
        // status is to stay as it is.
        EXPECT_EQ(result.kva->jobId, u"job-1"_s);
        EXPECT_EQ(result.kva->status, u"Kostenvoranschlag angelegt"_s);
        EXPECT_EQ(result.changeToKvaStatus, c.changeStatus);
    }
}

// A quick second click reaches whatever window is on top by then, which is the question. It must
// neither close the question nor count as an answer.
TEST_F(KvaDialogScreen, TheSecondClickOfADoubleClickOnSaveLeavesTheStatusQuestionStanding)
{
    Job job;
    job.id = u"job-1"_s;
    auto task = showKVADialog(&m_host,
                              {.job = job, .kvaStatus = Status{.name = u"KVA"_s, .type = StatusType::kvaAsked}});
    DialogWindow *editorWindow = topDialog();
    ASSERT_NE(editorWindow, nullptr);
    auto *save = editorWindow->findChild<QAbstractButton *>(u"saveButton"_s);
    ASSERT_NE(save, nullptr);
    // Kept in screen coordinates and taken before the click, so that the same spot can be found in
    // the question's window afterwards.
    const QPoint pressedAt = save->mapToGlobal(save->rect().center());
    QTest::mouseClick(save, Qt::LeftButton);
    DialogWindow *questionWindow = topDialog(editorWindow);
    ASSERT_NE(questionWindow, nullptr);
    ASSERT_NE(questionWindow->findChild<KVAStatusDialog *>(), nullptr);
    const QPoint secondAt = questionWindow->mapFromGlobal(pressedAt);
    // Without this check the test could pass for the wrong reason, as a click inside the panel
    // says nothing about clicks beside it.
    ASSERT_FALSE(questionWindow->panel()->geometry().contains(secondAt))
        << "the second click lands beside the question";
    QTest::mouseClick(questionWindow, Qt::LeftButton, {}, secondAt);
    settle();
    EXPECT_EQ(QApplication::activeModalWidget(), questionWindow) << "the question still stands";
    // The pending task shows that the stray click did not end the dialog with a result behind the
    // window that still stands.
    EXPECT_FALSE(task.isReady()) << "nothing is saved before the question is answered";
    press(questionWindow, u"adjustButton"_s);
    const KVADialogResult result = testing::await(std::move(task));
    EXPECT_EQ(result.action, KVADialogResult::Action::saved);
    EXPECT_TRUE(result.changeToKvaStatus);
}

TEST_F(KvaDialogScreen, DiscardIsOfferedForAPendingEstimateAndClosingGivesNothing)
{
    Kva pending;
    pending.kvaPrice = 20;
    {
        auto task = showKVADialog(&m_host, {.kva = pending, .pending = pending});
        press(topDialog(), u"discardButton"_s);
        const KVADialogResult result = testing::await(std::move(task));
        EXPECT_EQ(result.action, KVADialogResult::Action::discarded);
        // Discarding counts as accepted too, so a caller has to look at the action to tell it from
        // saving.
        EXPECT_TRUE(result.accepted());
    }
    {
        // No estimate and nothing pending, so neither the discard nor the print button may be
        // created.
        auto task = showKVADialog(&m_host, {.advancedKva = true});
        DialogWindow *window = topDialog();
        auto *content = window->findChild<KVADialog *>();
        ASSERT_NE(content, nullptr);
        EXPECT_TRUE(waitUntil([content] { return content->initialFocus() && content->initialFocus()->hasFocus(); }))
            << "the first position's description is ready for typing";
        EXPECT_EQ(window->findChild<QWidget *>(u"discardButton"_s), nullptr) << "nothing pending to discard";
        EXPECT_EQ(window->findChild<QWidget *>(u"printButton"_s), nullptr) << "a new estimate has nothing to print";
        // Escape ends the task with a result that is not accepted and carries no estimate, so
        // whoever waits for it still gets an answer.
        QTest::keyClick(window, Qt::Key_Escape);
        const KVADialogResult result = testing::await(std::move(task));
        EXPECT_FALSE(result.accepted());
        EXPECT_FALSE(result.kva.has_value());
    }
}

} // namespace
} // namespace corvalind
