// Recording the customer's choice of an accepted estimate's positions: one tick per group at most, every
// required group answered before it is kept.
#include "features/job_editor/blocs/kva/kva_option_selection.h"
#include "features/job_editor/dialogs/kva/kva_select_option_dialog.h"
#include "kva_dialog_fixture.h"
#include "support/await_task.h"

#include <QCheckBox>

namespace corvalind {
namespace {

using namespace Qt::StringLiterals;
using testing::DialogHost;
using testing::press;
using testing::shownNotices;
using testing::topContent;

// "10|01" is two groups: in the first, position 0 ticked; in the second, position 1.
QList<KvaGroup> ticks(const QString &shape)
{
    QList<KvaGroup> groups;
    // Empty parts are skipped, so an empty shape yields no groups at all rather than one group
    // without positions; the cases without a required or optional part rely on that.
    for (const QString &group : shape.split(u'|', Qt::SkipEmptyParts)) {
        KvaGroup positions;
        // Every position gets the same text and price, so when two results are compared only the
        // number of groups, their lengths and the ticks can differ.
        for (const QChar mark : group)
            positions.append({u"Option"_s, 10.0, std::nullopt, mark == u'1'});
        groups.append(positions);
    }
    return groups;
}

TEST(KvaOptionSelection, ToggleKeepsAtMostOneTickPerGroupAndTheCheckCountsRequiredGroups)
{
    struct Case
    {
        const char *name;
        QString required, optional;
        bool toggleRequired;
        int group, position;
        QString requiredAfter, optionalAfter;
        bool complete;
    };
    // In the second case toggling position 1 of "010" clears it and leaves "000"; the other
    // required group is still ticked, yet the choice is incomplete. In the "outside the groups"
    // case there is no group 3, so the toggle must change nothing.
    const Case cases[] = {
        {"tick 1 where 0 is ticked", u"100|01"_s, u"00"_s, true, 0, 1, u"010|01"_s, u"00"_s, true},
        {"tick a ticked one: the group is empty", u"010|01"_s, u"00"_s, true, 0, 1, u"000|01"_s, u"00"_s, false},
        {"optional tick leaves the required groups", u"00|01"_s, u"10"_s, false, 0, 1, u"00|01"_s, u"01"_s, false},
        {"optional groups may stay empty", u"1|01"_s, u"01"_s, false, 0, 1, u"1|01"_s, u"00"_s, true},
        {"outside the groups", u"1"_s, u""_s, true, 3, 0, u"1"_s, u""_s, true},
        {"no required group at all", u""_s, u"0"_s, false, 0, 0, u""_s, u"1"_s, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        KvaOptionSelection selection{ticks(c.required), ticks(c.optional)};
        selection.toggle(c.toggleRequired, c.group, c.position);
        EXPECT_EQ(selection.required, ticks(c.requiredAfter));
        EXPECT_EQ(selection.optional, ticks(c.optionalAfter));
        EXPECT_EQ(selection.requiredComplete(), c.complete);
    }
}

using KvaOptionDialog = DialogHost;

// Clicks the box itself (its indicator), where the user ticks it.
void tick(QCheckBox *box)
{
    // A failed ASSERT leaves only this helper; the calling test carries on after it.
    ASSERT_NE(box, nullptr);
    QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(8, box->height() / 2));
}

TEST_F(KvaOptionDialog, SavingNeedsOneTickInEveryRequiredGroup)
{
    // Nothing is ticked at the start: two required groups and one optional group, with two
    // positions each.
    auto task = showKvaSelectOptionDialog(&m_host, {ticks(u"00|00"_s), ticks(u"00"_s)});
    auto *dialog = topContent<KvaSelectOptionDialog>();
    ASSERT_NE(dialog, nullptr);

    press(dialog, u"saveButton"_s);
    EXPECT_TRUE(
        shownNotices().contains(u"Fehler: Die Auswahl für die technisch notwendigen Reparaturen ist fehlerhaft"_s));
    EXPECT_FALSE(task.isReady()) << "the dialog stays open";

    tick(dialog->checkBox(true, 0, 0));
    tick(dialog->checkBox(true, 0, 1));
    EXPECT_FALSE(dialog->checkBox(true, 0, 0)->isChecked()) << "a second tick in a group moves the tick";
    EXPECT_TRUE(dialog->checkBox(true, 0, 1)->isChecked());
    tick(dialog->checkBox(false, 0, 0));
    press(dialog, u"saveButton"_s);
    EXPECT_FALSE(task.isReady()) << "the second required group is still open";

    // This tick answers the last open required group, so the next press of the save button may
    // finish the task.
    tick(dialog->checkBox(true, 1, 0));
    press(dialog, u"saveButton"_s);
    // The task is moved into the wait, so any check of isReady() has to come before this line.
    const std::optional<KvaOptionSelection> chosen = testing::await(std::move(task));
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(chosen->required, ticks(u"01|10"_s));
    EXPECT_EQ(chosen->optional, ticks(u"10"_s));
}

TEST_F(KvaOptionDialog, CancellingKeepsNoChoice)
{
    // The only required group is already ticked, so the choice would be complete and could be
    // saved. An empty result therefore comes from the button pressed, not from a missing tick.
    // Both buttons need a dialog of their own, because the first press ends the task.
    for (const QString &button : {u"cancelButton"_s, u"closeButton"_s}) {
        auto task = showKvaSelectOptionDialog(&m_host, {ticks(u"1"_s), {}});
        auto *dialog = topContent<KvaSelectOptionDialog>();
        ASSERT_NE(dialog, nullptr);
        press(dialog, button);
        EXPECT_FALSE(testing::await(std::move(task)).has_value()) << button.toStdString();
    }
}

} // namespace
} // namespace corvalind
