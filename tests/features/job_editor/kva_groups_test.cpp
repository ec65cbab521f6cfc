// The estimate editor's working copy without a display: the group operations, opening an estimate,
// versions and the estimate a save builds.
#include "core/utils/clock.h"
#include "features/job_editor/blocs/kva/kva_draft.h"
#include "features/job_editor/blocs/kva/kva_groups.h"

#include <gtest/gtest.h>

#include <functional>

namespace corvalind {
namespace {

using namespace Qt::StringLiterals;

// "a|bc|d" is [[a], [b, c], [d]]: one letter per position (its description), "|" between groups.
QList<KvaDraftGroup> groupsOf(const QString &shape)
{
    QList<KvaDraftGroup> groups;
    // Empty parts are skipped, so an empty shape gives no groups instead of one group without
    // positions.
    for (const QString &letters : shape.split(u'|', Qt::SkipEmptyParts)) {
        KvaDraftGroup group;
        for (const QChar letter : letters)
            group.append({QString(letter), u"1,00"_s, {}, false});
        groups.append(group);
    }
    return groups;
}

// Turns the groups back into the notation groupsOf reads, so a case can compare two strings. A
// group left empty shows up as a stray bar: [[a, b], []] gives "ab|", not "ab". Prices and choices
// are not part of the shape.
QString shapeOf(const KvaGroupModel &model)
{
    QStringList groups;
    for (const KvaDraftGroup &group : model.groups()) {
        QString letters;
        for (const KvaPositionDraft &position : group)
            letters += position.description;
        groups << letters;
    }
    return groups.join(u'|');
}

// One operation on a freshly built model, with the shape before and after it.
struct GroupCase
{
    const char *name;
    QString before;
    std::function<void(KvaGroupModel &)> operation;
    QString after;
};

TEST(KvaGroupModel, OperationsReshapeTheGroups)
{
    // The second argument of move is a gap between groups, counted before the dragged group is
    // taken out; three groups have gaps 0 to 3. Moving 0 to gap 3 turns a|b|c into b|c|a, gap 2
    // gives b|a|c, gap 1 is the group's own lower edge and changes nothing, and gap 4 is outside.
    // unlink(group, position) cuts after that position, so (0, 1) splits abc into ab|c, while a
    // cut after the last position is ignored.
    const GroupCase cases[] = {
        {"link merges the group below", u"a|bc|d"_s, [](KvaGroupModel &m) { m.link(0); }, u"abc|d"_s},
        {"link of the last group has nothing to merge", u"a|bc|d"_s, [](KvaGroupModel &m) { m.link(2); }, u"a|bc|d"_s},
        {"unlink after b splits", u"abc"_s, [](KvaGroupModel &m) { m.unlink(0, 1); }, u"ab|c"_s},
        {"unlink after the first", u"abc|d"_s, [](KvaGroupModel &m) { m.unlink(0, 0); }, u"a|bc|d"_s},
        {"unlink after the last leaves no empty group", u"ab"_s, [](KvaGroupModel &m) { m.unlink(0, 1); }, u"ab"_s},
        {"drag group 0 below group 2", u"a|b|c"_s, [](KvaGroupModel &m) { m.move(0, 3); }, u"b|c|a"_s},
        {"drag group 2 to the top", u"a|b|c"_s, [](KvaGroupModel &m) { m.move(2, 0); }, u"c|a|b"_s},
        {"drag group 0 just below itself stays", u"a|b|c"_s, [](KvaGroupModel &m) { m.move(0, 1); }, u"a|b|c"_s},
        {"drag group 0 below group 1", u"a|b|c"_s, [](KvaGroupModel &m) { m.move(0, 2); }, u"b|a|c"_s},
        {"drag outside the list", u"a|b|c"_s, [](KvaGroupModel &m) { m.move(0, 4); }, u"a|b|c"_s},
        {"removing the only position removes its group", u"a|bc"_s, [](KvaGroupModel &m) { m.removePosition(0, 0); },
         u"bc"_s},
        {"removing one of two keeps the group", u"a|bc"_s, [](KvaGroupModel &m) { m.removePosition(1, 0); }, u"a|c"_s},
        {"removing outside the groups", u"a"_s, [](KvaGroupModel &m) { m.removePosition(1, 0); }, u"a"_s},
        {"adding appends a group of one", u"ab"_s, [](KvaGroupModel &m) { m.addGroup({u"x"_s}); }, u"ab|x"_s},
    };
    for (const GroupCase &c : cases) {
        SCOPED_TRACE(c.name);
        KvaGroupModel model(groupsOf(c.before));
        c.operation(model);
        EXPECT_EQ(shapeOf(model), c.after);
    }
}

TEST(KvaGroupModel, ADecidedEstimateRefusesEveryChange)
{
    // On an editable model each of these calls would alter a|bc|d, for example link(0) to abc|d or
    // setPosition to x|bc|d. An unchanged shape therefore proves the refusal. A new operation that
    // changes the groups belongs in this list.
    const std::function<void(KvaGroupModel &)> operations[] = {
        [](KvaGroupModel &m) { m.link(0); },    [](KvaGroupModel &m) { m.unlink(1, 0); },
        [](KvaGroupModel &m) { m.move(0, 3); }, [](KvaGroupModel &m) { m.removePosition(0, 0); },
        [](KvaGroupModel &m) { m.addGroup(); }, [](KvaGroupModel &m) { m.setPosition(0, 0, {u"x"_s}); },
    };
    for (const auto &operation : operations) {
        // The second constructor argument makes the model read-only; the other tests leave it out
        // and can edit.
        KvaGroupModel model(groupsOf(u"a|bc|d"_s), false);
        operation(model);
        EXPECT_EQ(shapeOf(model), u"a|bc|d"_s);
    }
}

TEST(KvaGroupModel, PositionsAreReadFromWhatWasTyped)
{
    KvaGroupModel model;
    model.addGroup();
    EXPECT_EQ(model.groups()[0][0].price, u"0,00"_s) << "an added position shows its price";
    // Prices stay text in the draft and are read only by positions(). A decimal point is accepted
    // as well as a comma: "12.5" gives 12.5 and "49,90" gives 49.9. A first price that is no
    // number becomes 0.0 without an error, whereas an empty second price becomes no value, so "no
    // second price" stays distinct from a second price of 0.
    model.setPosition(0, 0, {u"Display"_s, u"12.5"_s, u""_s, true});
    model.addGroup({u"Akku"_s, u"keine Zahl"_s, u"49,90"_s, false});
    const QList<KvaGroup> stored = model.positions();
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0][0], (KvaPosition{u"Display"_s, 12.5, std::nullopt, false}))
        << "the choice is cleared and an empty second price is none";
    EXPECT_EQ(stored[1][0], (KvaPosition{u"Akku"_s, 0.0, 49.9, false}));
}

// The id follows from the version, so version 3 is "kva-3" and two estimates in one list differ in
// both. The default type is the asked one, which keeps the estimate editable.
Kva storedKva(qint64 version, StatusType type = StatusType::kvaAsked)
{
    Kva kva;
    kva.id = u"kva-%1"_s.arg(version);
    kva.version = version;
    kva.statusType = type;
    kva.kvaPrice = 12.5;
    kva.kvaDescription = u"Display tauschen"_s;
    return kva;
}

TEST(KvaDraft, OpeningFollowsTheShopsEstimateForm)
{
    struct Case
    {
        const char *name;
        std::optional<Kva> kva;
        bool advanced;
        bool groupForm;
        QList<KvaDraftGroup> required;
        QString price;
    };
    Kva withGroups = storedKva(0);
    // The simple price of 12.5 stays set next to the group's 120, so the last case below can show
    // that the price field still takes the simple one.
    withGroups.requiredPositions = {{{u"Original"_s, 120.0, 150.0, false}}};
    // The group form appears if the shop has switched it on or if the estimate already holds
    // groups; otherwise stored groups would vanish from view. Switching it on for a simple
    // estimate copies its description and price into a single position, 12.5 becoming "12,50", and
    // leaves the price field filled. A new estimate gets one blank position to type into.
    const Case cases[] = {
        {"new, simple", std::nullopt, false, false, {}, u""_s},
        {"new, groups: one empty position, its price field empty",
         std::nullopt,
         true,
         true,
         {{KvaPositionDraft{}}},
         u""_s},
        {"simple estimate, groups switched on: carried into a group",
         storedKva(0),
         true,
         true,
         {{{u"Display tauschen"_s, u"12,50"_s, {}, false}}},
         u"12,50"_s},
        {"simple estimate, groups off", storedKva(0), false, false, {}, u"12,50"_s},
        {"estimate with groups, groups off: shown as groups",
         withGroups,
         false,
         true,
         {{{u"Original"_s, u"120,00"_s, u"150,00"_s, false}}},
         u"12,50"_s},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const KvaDraft draft = KvaDraft::open(c.kva, c.advanced);
        EXPECT_EQ(draft.groupForm, c.groupForm);
        EXPECT_EQ(draft.required.groups(), c.required);
        EXPECT_EQ(draft.price, c.price);
    }
}

TEST(KvaDraft, OnlyNewAndAskedEstimatesAreEditable)
{
    struct Case
    {
        std::optional<Kva> kva;
        bool editable;
    };
    // Without an id this accepted estimate was never stored, so its status does not lock it. Only
    // an estimate that has both an id and a decision is closed to changes.
    Kva unstoredAccepted = storedKva(0, StatusType::kvaAccepted);
    unstoredAccepted.id.reset();
    const Case cases[] = {
        {std::nullopt, true},
        {storedKva(0, StatusType::kvaAsked), true},
        {storedKva(0, StatusType::kvaAccepted), false},
        {storedKva(0, StatusType::kvaDeclinedReturn), false},
        {storedKva(0, StatusType::kvaDeclinedTrash), false},
        {unstoredAccepted, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(isKvaEditable(c.kva), c.editable);
        const KvaDraft draft = KvaDraft::open(c.kva, true);
        EXPECT_EQ(draft.editable, c.editable);
        // Both group models must carry the draft's flag, since they refuse changes on their own.
        EXPECT_EQ(draft.required.editable(), c.editable);
        EXPECT_EQ(draft.optional.editable(), c.editable);
    }
}

TEST(KvaDraft, VersionShownCountsFromOneVersionStoredFromZero)
{
    struct Case
    {
        const char *name;
        std::optional<Kva> kva;
        QList<Kva> stored;
        qint64 shown;
        qint64 saved;
    };
    // A new estimate takes the highest stored version plus one, and the display adds one more.
    // With 0 and 4 stored it is saved as 5 and shown as 6; counting the entries would give 2, and
    // trusting the list's order would fail for unsorted input. With nothing stored it starts at 0,
    // shown as 1.
    const Case cases[] = {
        {"first estimate", std::nullopt, {}, 1, 0},
        {"after versions 1 and 0", std::nullopt, {storedKva(1), storedKva(0)}, 3, 2},
        {"stored out of order", std::nullopt, {storedKva(0), storedKva(4)}, 6, 5},
        {"an existing one keeps its version", storedKva(1), {storedKva(1), storedKva(0)}, 2, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shownKvaVersion(c.kva, c.stored), c.shown);
        const Kva built = buildKva(KvaDraft::open(c.kva, false), c.kva, {.stored = c.stored}, {});
        EXPECT_EQ(built.version, c.saved);
    }
}

TEST(KvaDraft, SavingBuildsAnAskedEstimateOfTheJob)
{
    // Fixes the time, because the build below and the later comparison of built.date each ask the
    // clock and have to get the same instant.
    ScopedClock clock(QDateTime(QDate(2025, 3, 4), QTime(9, 30), QTimeZone::utc()));
    // Filled with values that a save has to replace: an old status text, a decline reason and a
    // chosen position.
    Kva previous = storedKva(3);
    previous.statusType = StatusType::kvaAsked;
    previous.status = u"Alt"_s;
    previous.declineReason = u"zu teuer"_s;
    previous.requiredPositions = {
        {{u"Original"_s, 120.0, std::nullopt, true}, {u"Nachbau"_s, 70.0, std::nullopt, false}}};
    KvaDraft draft = KvaDraft::open(previous, true);
    draft.netto = true;
    // Edits the second position of the first group. The typed "75,5" and "90" come back as 75.5
    // and 90.0, and the choice set here is dropped by the save.
    draft.required.setPosition(0, 1, {u"Nachbau"_s, u"75,5"_s, u"90"_s, true});
    draft.optional.addGroup({u"Folie"_s, u"9,99"_s, {}, false});
    Status asked{.name = u"KVA angelegt"_s, .type = StatusType::kvaAsked};
    // The stored list contains the estimate itself. Its version must still stay 3, since the step
    // to the next version applies only to new estimates.
    const KvaJobContext job{u"job-1"_s, u"cust-1"_s, u"1042"_s, {previous}, asked};

    const Kva built = buildKva(draft, previous, job, Clock::now());
    EXPECT_EQ(built.jobId, u"job-1"_s);
    EXPECT_EQ(built.customerId, u"cust-1"_s);
    EXPECT_EQ(built.jobNumber, u"1042"_s);
    EXPECT_EQ(built.id, previous.id) << "an existing estimate is updated, not created";
    EXPECT_EQ(built.version, 3);
    EXPECT_EQ(built.status, u"KVA angelegt"_s);
    EXPECT_EQ(built.statusType, StatusType::kvaAsked);
    EXPECT_FALSE(built.declineReason.has_value());
    EXPECT_TRUE(built.kvaNetto);
    EXPECT_DOUBLE_EQ(built.kvaPrice, 12.5) << "the simple form's price stays beside the groups";
    EXPECT_EQ(built.kvaDescription, u"Display tauschen"_s);
    EXPECT_EQ(built.date, Clock::now());
    const QList<KvaGroup> required{{{u"Original"_s, 120.0, std::nullopt, false}, {u"Nachbau"_s, 75.5, 90.0, false}}};
    EXPECT_EQ(built.requiredPositions, required) << "every choice of the customer is cleared";
    EXPECT_EQ(built.optionalPositions, (QList<KvaGroup>{{{u"Folie"_s, 9.99, std::nullopt, false}}}));

    // With no previous estimate and an empty job context the build still succeeds: the status text
    // is empty instead of missing, and the absent id marks the estimate as one to be created.
    const Kva withoutStatus = buildKva(KvaDraft::open(std::nullopt, false), std::nullopt, {}, Clock::now());
    EXPECT_EQ(withoutStatus.status, u""_s);
    EXPECT_FALSE(withoutStatus.id.has_value());
    EXPECT_DOUBLE_EQ(withoutStatus.kvaPrice, 0.0) << "an empty price reads as 0";
}

TEST(KvaDraft, SavingOffersTheAskedStatusOnlyWhereItChangesSomething)
{
    const Status asked{.name = u"KVA"_s, .type = StatusType::kvaAsked};
    const Status repair{.name = u"In Reparatur"_s, .type = StatusType::inRepair};
    // No status at all counts as different from the asked one, so the change is offered. A status
    // that is already the asked type has nothing to gain, and a false first argument rules the
    // offer out whatever the status.
    EXPECT_TRUE(offersKvaStatus(true, std::nullopt));
    EXPECT_TRUE(offersKvaStatus(true, repair));
    EXPECT_FALSE(offersKvaStatus(true, asked));
    EXPECT_FALSE(offersKvaStatus(false, repair));
}

} // namespace
} // namespace corvalind
