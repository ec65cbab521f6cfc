/*
 * Opens the real colour picker dialog, works it with simulated keys and clicks and compares the
 * colour its task answers. The parameterised test types a hex value or leaves the picker alone,
 * closes the dialog in one of four ways, answers the question that may follow, and waits for the
 * task last. That order is needed: the task stays open as long as the dialog or its question does,
 * so waiting earlier would block. Two further tests check the accessible names of the picker's
 * parts and the conversion between hex text and colour.
 */
#include "components/color_picker_dialog.h"
#include "components/custom_dialog.h"
#include "components/leave_question.h"
#include "widgets/color_picker.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace corvalind;
using namespace Qt::StringLiterals;

namespace {

// Cancel drops a typed colour at once, while Escape and a click outside ask first; the cases below
// hold both behaviours fixed.
enum class Closing { Save, Cancel, Escape, Outside };
// What the user answers when closing asks about the typed colour; no question is asked while nothing changed.
enum class Answer { NotAsked, Discard, KeepEditingAndSave };

// One run of the parameterised test. An expected value of nullopt means the dialog ends without a
// colour, which can happen when it was opened without one. The answer comes last with a default,
// so cases in which no question appears can leave it out.
struct PickCase
{
    const char *name;
    std::optional<QColor> current;
    QString typedHex; // empty: nothing changed
    Closing closing;
    std::optional<QColor> expected;
    Answer answer = Answer::NotAsked;
};

// The question before typed changes go, when it is the dialog on top.
components::QuestionDialog *discardQuestion(const DialogWindow *above)
{
    // An open question is the active modal window in place of the picker, so it is found there and
    // not below the picker. Once the picker has closed without asking, the result is null. The
    // heading is compared so that some other question dialog does not count.
    auto *window = qobject_cast<DialogWindow *>(QApplication::activeModalWidget());
    auto *question = window && window != above ? window->findChild<components::QuestionDialog *>() : nullptr;
    return question && question->heading() == leave_question::kHeading ? question : nullptr;
}

class ColorPickerDialog : public ::testing::TestWithParam<PickCase>
{ };

TEST_P(ColorPickerDialog, AnswersTheSavedColourAndKeepsTheOldOneOtherwise)
{
    const PickCase &c = GetParam();
    QWidget host;
    host.resize(900, 800);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));

    // The task is kept, not awaited: the call runs up to its first suspension, by which time the
    // dialog is open and can be found as the active modal widget.
    auto task = showColorPickerDialog(&host, u"App-Farbe"_s, c.current);
    auto *dialog = qobject_cast<DialogWindow *>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    if (!c.typedHex.isEmpty()) {
        QLineEdit *hex = dialog->findChild<ColorPicker *>()->hexInput();
        // Selecting the old text first makes the typed digits replace it; otherwise they would be
        // added to it.
        hex->selectAll();
        QTest::keyClicks(hex, c.typedHex);
    }
    switch (c.closing) {
    case Closing::Save:
        QTest::mouseClick(dialog->findChild<QAbstractButton *>(u"saveButton"_s), Qt::LeftButton);
        break;
    case Closing::Cancel:
        QTest::mouseClick(dialog->findChild<QAbstractButton *>(u"cancelButton"_s), Qt::LeftButton);
        break;
    case Closing::Escape:
        QTest::keyClick(dialog, Qt::Key_Escape);
        break;
    case Closing::Outside:
        // The click goes to the dialog window itself, at a point near its corner, and counts as a
        // click beside the content.
        QTest::mouseClick(dialog, Qt::LeftButton, {}, QPoint(2, 2));
        break;
    }
    components::QuestionDialog *question = discardQuestion(dialog);
    if (c.answer == Answer::NotAsked) {
        EXPECT_EQ(question, nullptr) << "asked although nothing was lost";
    } else {
        ASSERT_NE(question, nullptr) << "the typed colour went without a question";
        const bool discard = c.answer == Answer::Discard;
        // The search starts at the question because the picker dialog has a button named
        // cancelButton too. On the question, that button means going on editing.
        QTest::mouseClick(question->findChild<QAbstractButton *>(discard ? u"discardButton"_s : u"cancelButton"_s),
                          Qt::LeftButton);
        if (!discard) {
            ASSERT_TRUE(dialog->isVisible()) << "keeping on editing closed the dialog";
            // The field may show a leading #, which is taken off before comparing; the typed value
            // of this case has none.
            EXPECT_EQ(dialog->findChild<ColorPicker *>()->hexInput()->text().remove(u'#'), c.typedHex);
            // The dialog is still open here, so it has to be saved before the task can finish.
            QTest::mouseClick(dialog->findChild<QAbstractButton *>(u"saveButton"_s), Qt::LeftButton);
        }
    }
    EXPECT_EQ(QCoro::waitFor(task), c.expected);
}

// The digits are alpha, red, green, blue: 0x80FF0000 is pure red with alpha 128, the colour that
// typing 80FF0000 must give.
const QColor kShop = QColor::fromRgba(0xFF4042E2);
const QColor kTyped = QColor::fromRgba(0x80FF0000);

INSTANTIATE_TEST_SUITE_P(
    Closings, ColorPickerDialog,
    ::testing::Values(PickCase{"save unchanged", kShop, {}, Closing::Save, kShop},
                      PickCase{"save typed hex", kShop, u"80FF0000"_s, Closing::Save, kTyped},
                      PickCase{"save opaque hex", std::nullopt, u"#00FF00"_s, Closing::Save, QColor(0, 255, 0)},
                      PickCase{"cancel after change", kShop, u"80FF0000"_s, Closing::Cancel, kShop},
                      PickCase{"escape after change", kShop, u"80FF0000"_s, Closing::Escape, kShop, Answer::Discard},
                      PickCase{"outside after change", kShop, u"80FF0000"_s, Closing::Outside, kShop, Answer::Discard},
                      PickCase{"outside after change, kept and saved", kShop, u"80FF0000"_s, Closing::Outside, kTyped,
                               Answer::KeepEditingAndSave},
                      PickCase{"escape unchanged", kShop, {}, Closing::Escape, kShop},
                      PickCase{"outside unchanged", kShop, {}, Closing::Outside, kShop},
                      PickCase{"no colour, save at once", std::nullopt, {}, Closing::Save, std::nullopt},
                      PickCase{"no colour, cancel after change", std::nullopt, u"80FF0000"_s, Closing::Cancel,
                               std::nullopt}));

// A screen reader announces the window by its title and each part of the picker by a name: three of them are drawn
// without any text.
TEST(ColorPickerNames, TheWindowAndEveryControlOfThePickerHaveAName)
{
    QWidget host;
    host.resize(900, 800);
    host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    auto task = showColorPickerDialog(&host, u"App-Farbe"_s, QColor(Qt::red));
    auto *dialog = qobject_cast<DialogWindow *>(QApplication::activeModalWidget());
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(dialog)->text(QAccessible::Name), u"App-Farbe"_s);
    auto *picker = dialog->findChild<ColorPicker *>();
    ASSERT_NE(picker, nullptr);
    QStringList unnamed;
    int parts = 0;
    // Only the picker's direct children count, so widgets inside the hex field are not taken for
    // parts of their own.
    for (QWidget *part : picker->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (qobject_cast<QLabel *>(part))
            continue;
        ++parts;
        if (QAccessible::queryAccessibleInterface(part)->text(QAccessible::Name).isEmpty())
            unnamed << QString::fromLatin1(part->metaObject()->className());
    }
    // The fixed number keeps the loop from passing without having looked at anything; a new part
    // in the picker has to raise it.
    EXPECT_EQ(parts, 4) << "saturation and value, hue, opacity, hex";
    EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(u", "_s).toStdString();
    // Nothing was typed, so Escape closes without a question and the task answers the colour
    // passed in.
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_EQ(QCoro::waitFor(task), QColor(Qt::red));
}

TEST(ColorPickerHex, ReadsSixOrEightDigits)
{
    // Eight digits start with alpha and six mean opaque, so 4042e2 becomes 0xFF4042E2; a leading #
    // and small letters are accepted. Five digits or a letter beyond F give no colour. The way
    // back pads each part to two capital digits: alpha 0x0A is written 0A.
    EXPECT_EQ(ColorPicker::parseHex(u"FF4042E2"_s), QColor::fromRgba(0xFF4042E2));
    EXPECT_EQ(ColorPicker::parseHex(u"#4042e2"_s), QColor::fromRgba(0xFF4042E2));
    EXPECT_FALSE(ColorPicker::parseHex(u"4042E"_s).has_value());
    EXPECT_FALSE(ColorPicker::parseHex(u"GG4042E2"_s).has_value());
    EXPECT_EQ(ColorPicker::toHex(QColor::fromRgba(0x0A0B0C0D)), u"0A0B0C0D"_s);
}

} // namespace
