// What the estimate list shows of each estimate: the price range or total, the status cell, the row order and
// when a new estimate may start.
#include "features/job_editor/blocs/kva/kva_list.h"

#include <gtest/gtest.h>

namespace corvalind {
namespace {

using namespace Qt::StringLiterals;

KvaGroup group(std::initializer_list<std::pair<double, bool>> prices)
{
    KvaGroup positions;
    // The second price stays empty, so the sums in these tests rest on the first price alone.
    for (const auto &[price, selected] : prices)
        positions.append({u"Option"_s, price, std::nullopt, selected});
    return positions;
}

Kva estimate(StatusType type, double price, QList<KvaGroup> required = {}, QList<KvaGroup> optional = {})
{
    Kva kva;
    kva.statusType = type;
    kva.kvaPrice = price;
    kva.requiredPositions = std::move(required);
    kva.optionalPositions = std::move(optional);
    return kva;
}

TEST(KvaPriceLine, RangeWhileAskedTotalOnceDecided)
{
    struct Case
    {
        const char *name;
        Kva kva;
        KvaPriceLine line;
    };
    // While asked, the minimum takes the cheapest position of every required group and no option:
    // 10 + 5 = 15. The maximum takes the dearest ones and the dearest option: 20 + 5 + 7 = 32. The
    // ticks play no part in this range.
    const QList<KvaGroup> required{group({{10, false}, {20, true}}), group({{5, true}})};
    const QList<KvaGroup> optional{group({{7, false}, {3, true}})};
    // The 999 must not show up: with required groups, their positions replace the estimate's own
    // price. Without them that price is the base, so the option gives 80 to 87 while asked and 80
    // + 3 = 83 once accepted. Accepted groups add up the ticked positions, 20 + 5 + 3 = 28. Where
    // minimum and maximum are equal, as with the single 40, one chip is left. A negative price
    // counts as the cheapest and is not raised to zero.
    const Case cases[] = {
        {"simple, asked", estimate(StatusType::kvaAsked, 80), {{80, u"KVA Preis"_s}, std::nullopt}},
        {"groups, asked: cheapest to dearest",
         estimate(StatusType::kvaAsked, 999, required, optional),
         {{15, u"Minimaler Preis"_s}, KvaPriceChip{32, u"Maximaler Preis"_s}}},
        {"one position per group, asked",
         estimate(StatusType::kvaAsked, 0, {group({{40, false}})}),
         {{40, u"KVA Preis"_s}, std::nullopt}},
        {"simple with an option, asked",
         estimate(StatusType::kvaAsked, 80, {}, optional),
         {{80, u"Minimaler Preis"_s}, KvaPriceChip{87, u"Maximaler Preis"_s}}},
        {"groups, accepted: what was chosen",
         estimate(StatusType::kvaAccepted, 999, required, optional),
         {{28, u"Gesamtpreis"_s}, std::nullopt}},
        {"simple, declined", estimate(StatusType::kvaDeclinedTrash, 80), {{80, u"Gesamtpreis"_s}, std::nullopt}},
        {"simple with a chosen option, accepted",
         estimate(StatusType::kvaAccepted, 80, {}, optional),
         {{83, u"Gesamtpreis"_s}, std::nullopt}},
        {"negative group, asked",
         estimate(StatusType::kvaAsked, 0, {group({{-10, false}, {20, false}})}),
         {{-10, u"Minimaler Preis"_s}, KvaPriceChip{20, u"Maximaler Preis"_s}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(kvaPriceLine(c.kva), c.line);
    }
}

TEST(KvaList, PendingEstimateFirstAndNewOnlyWhenAllAreAnswered)
{
    Kva pending = estimate(StatusType::kvaAsked, 50);
    // The description sets the pending estimate apart from the stored ones when the first row is
    // compared.
    pending.kvaDescription = u"neu"_s;
    Kva asked = estimate(StatusType::kvaAsked, 80);
    asked.version = 1;
    Kva accepted = estimate(StatusType::kvaAccepted, 60);
    accepted.version = 0;

    struct Case
    {
        const char *name;
        std::optional<Kva> pending;
        QList<Kva> stored;
        bool canStart;
        int rows;
    };
    // Stored estimates are listed newest first, so {asked, accepted} has version 1 ahead of
    // version 0 and the open one blocks a new start. A pending estimate blocks it too, even when
    // all stored ones are answered, and adds one row.
    const Case cases[] = {
        {"no estimate yet", std::nullopt, {}, true, 0},
        {"newest still asked", std::nullopt, {asked, accepted}, false, 2},
        {"newest answered", std::nullopt, {accepted}, true, 1},
        {"a pending estimate", pending, {accepted}, false, 2},
        {"a pending first estimate", pending, {}, false, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(canStartNewKva(c.pending, c.stored), c.canStart);
        const QList<Kva> rows = kvaListRows(c.pending, c.stored);
        // The size is settled before first() and last() are called, which must not be used on an
        // empty list. In the case with no rows, both checks below are skipped.
        ASSERT_EQ(rows.size(), c.rows);
        if (c.pending) {
            EXPECT_EQ(rows.first(), *c.pending);
        }
        if (!c.stored.isEmpty()) {
            // The stored estimates keep their place at the end, whether or not a pending one comes
            // first.
            EXPECT_EQ(rows.last(), c.stored.last());
        }
    }
}

TEST(KvaList, StatusCellToneAndReason)
{
    EXPECT_EQ(kvaStatusTone(StatusType::kvaAsked), KvaStatusTone::asked);
    EXPECT_EQ(kvaStatusTone(StatusType::kvaAccepted), KvaStatusTone::accepted);
    EXPECT_EQ(kvaStatusTone(StatusType::kvaDeclinedReturn), KvaStatusTone::declinedReturn);
    EXPECT_EQ(kvaStatusTone(StatusType::kvaDeclinedTrash), KvaStatusTone::declined);
    // A type that is no estimate status falls back to the declined tone.
    EXPECT_EQ(kvaStatusTone(StatusType::defaultStatus), KvaStatusTone::declined);
    Kva kva = estimate(StatusType::kvaDeclinedReturn, 1);
    EXPECT_EQ(kvaStatusTooltip(kva), u"Kein Grund angegeben"_s);
    // A reason that is set but empty is treated like one that was never set.
    kva.declineReason = u""_s;
    EXPECT_EQ(kvaStatusTooltip(kva), u"Kein Grund angegeben"_s);
    kva.declineReason = u"zu teuer"_s;
    EXPECT_EQ(kvaStatusTooltip(kva), u"zu teuer"_s);
}

} // namespace
} // namespace corvalind
