#include "repositories/common/money_sums.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace corvalind {
namespace {

using namespace Qt::StringLiterals;

Error fault(const char *id) { return Error{0, QString::fromUtf8(id), 0, QString::fromUtf8(id), {}, {}}; }

Device pricedDevice()
{
    Device device;
    device.errorPrices = QList<ErrorPrice>{
        {u"display"_s, 50.0, 40.0, true},
        {u"akku"_s, 30.0, std::nullopt, true},
        {u"kamera"_s, 20.0, 15.0, false},
        {u"display"_s, 99.0, 99.0, true}, // a second entry for one fault is never read
    };
    return device;
}

struct JobSumCase
{
    const char *name;
    QList<const char *> faults;
    bool business;
    double expected;
};

void PrintTo(const JobSumCase &c, std::ostream *os) { *os << c.name; }

class JobSumTest : public ::testing::TestWithParam<JobSumCase>
{ };

TEST_P(JobSumTest, AddsThePriceOfTheFirstEntryPerFault)
{
    QList<Error> faults;
    for (const char *id : GetParam().faults)
        faults << fault(id);
    EXPECT_DOUBLE_EQ(calculateJobSum(pricedDevice(), faults, GetParam().business), GetParam().expected)
        << GetParam().name;
}

INSTANTIATE_TEST_SUITE_P(
    Faults, JobSumTest,
    ::testing::Values(JobSumCase{"private", {"display", "akku"}, false, 80.0},
                      JobSumCase{"business without business price", {"display", "akku"}, true, 40.0},
                      JobSumCase{"twice", {"display", "display"}, false, 100.0},
                      JobSumCase{"disabled counts all the same", {"kamera"}, true, 15.0},
                      JobSumCase{"no entry", {"wasser"}, false, 0.0}, JobSumCase{"none", {}, false, 0.0}));

TEST(JobSum, DeviceWithoutPricesCostsNothing) { EXPECT_EQ(calculateJobSum(Device{}, {fault("display")}, false), 0.0); }

TEST(KvaSum, BasePriceOnlyWithoutRequiredGroups)
{
    Kva kva;
    kva.kvaPrice = 80.0;
    EXPECT_EQ(calculateKvaSum(kva), 80.0);
    kva.optionalPositions = {{{u"Folie"_s, 10.0, std::nullopt, true}, {u"Glas"_s, 25.0, std::nullopt, false}}};
    EXPECT_EQ(calculateKvaSum(kva), 90.0);
    kva.requiredPositions = {{{u"Original"_s, 120.0, 150.0, false}, {u"Nachbau"_s, 70.0, std::nullopt, true}},
                             {{u"Arbeit"_s, 30.0, std::nullopt, true}}};
    EXPECT_EQ(calculateKvaSum(kva), 110.0);
}

struct InvoiceCase
{
    const char *name;
    bool business;
    QList<PricedPosition> positions;
    double netto;
    double brutto;
    const char *taxText;
};

void PrintTo(const InvoiceCase &c, std::ostream *os) { *os << c.name; }

class InvoiceSumsTest : public ::testing::TestWithParam<InvoiceCase>
{ };

TEST_P(InvoiceSumsTest, NetGrossAndTaxLines)
{
    const InvoiceCase &c = GetParam();
    EXPECT_NEAR(calculateInvoiceSumNetto(c.business, c.positions), c.netto, 1e-9) << c.name;
    EXPECT_NEAR(calculateInvoiceSumBrutto(c.business, c.positions), c.brutto, 1e-9) << c.name;
    EXPECT_EQ(generateTaxText(c.business, c.positions), QString::fromUtf8(c.taxText)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Positions, InvoiceSumsTest,
    ::testing::Values(
        InvoiceCase{"empty", false, {}, 0.0, 0.0, ""},
        InvoiceCase{"private, one rate",
                    false,
                    {{2.0, 100.0, 119.0, 19.0, std::nullopt}},
                    200.0,
                    238.0,
                    "Umsatzsteuer (19,00 %):   38,00 €\n"},
        InvoiceCase{"business, two rates",
                    true,
                    {{1.0, 100.0, 119.0, 19.0, std::nullopt}, {1.0, 100.0, 107.0, 7.0, std::nullopt}},
                    200.0,
                    226.0,
                    "Umsatzsteuer (19,00 % aus 100,00 €):   19,00 €\nUmsatzsteuer (7,00 % aus 100,00 €):   7,00 €\n"},
        InvoiceCase{"private, mixed rates in order of appearance",
                    false,
                    {{1.0, 0.0, 107.0, std::nullopt, 7.0},
                     {3.0, 0.0, 119.0, std::nullopt, std::nullopt},
                     {1.0, 0.0, 53.5, 7.0, 19.0}},
                    450.0,
                    517.5,
                    "Umsatzsteuer (7,00 % aus 160,50 €):   10,50 €\nUmsatzsteuer (19,00 % aus 357,00 €):   57,00 €\n"},
        InvoiceCase{"the position's own rate before its part's",
                    true,
                    {{2.0, 50.0, 0.0, 0.0, 19.0}},
                    100.0,
                    100.0,
                    "Umsatzsteuer (0,00 %):   0,00 €\n"},
        InvoiceCase{"no rate anywhere is 19 %",
                    false,
                    {{1.0, 0.0, 11.9, std::nullopt, std::nullopt}},
                    10.0,
                    11.9,
                    "Umsatzsteuer (19,00 %):   1,90 €\n"}));

TEST(InvoiceSums, NotANumberIsWrittenAsSuch)
{
    const QList<PricedPosition> positions = {{1.0, std::numeric_limits<double>::quiet_NaN(), 0.0, 19.0, std::nullopt}};
    EXPECT_TRUE(std::isnan(calculateInvoiceSumBrutto(true, positions)));
    EXPECT_EQ(generateTaxText(true, positions), u"Umsatzsteuer (19,00 %):   NaN €\n"_s);
}

} // namespace
} // namespace corvalind
