/*
 * Checks how prices turn into sums: what a job's faults cost, what a Kva adds up to, and the net,
 * gross and tax lines of an invoice. The table-driven suites run each row through the function
 * under test, while the plain tests cover single rules. For invoices the business flag picks the
 * price that is summed, net for a business and gross for a private customer, and the other total
 * follows from the tax. The cent suite then ties net, gross and tax lines together, so rounding in
 * one of them cannot drift from the others.
 */
#include "repositories/common/money_sums.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace corvalind {
namespace {

using namespace Qt::StringLiterals;

// Both text members get the same id, so a test can name a fault with one word and need not care
// which of the two is compared with the price entry.
Error fault(const char *id) { return Error{0, QString::fromUtf8(id), 0, QString::fromUtf8(id), {}, {}}; }

Device pricedDevice()
{
    Device device;
    // Each entry sets up one rule: akku has no business price, kamera has its flag off, and
    // display appears twice with different prices so that taking the wrong entry changes the sum.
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

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of the
// case type. Without it a failing parameter is printed as raw bytes.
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

// For a private customer display and akku give 50 + 30 = 80. For a business display gives 40 and
// akku adds nothing, because a missing business price does not fall back to the private one. A
// fault listed twice is charged twice, and a fault without an entry adds 0.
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
    // Only the chosen option counts: Folie adds 10 to the base price of 80, Glas with its flag off
    // adds nothing.
    kva.optionalPositions = {{{u"Folie"_s, 10.0, std::nullopt, true}, {u"Glas"_s, 25.0, std::nullopt, false}}};
    EXPECT_EQ(calculateKvaSum(kva), 90.0);
    // Once there are required groups, their chosen entries replace the base price instead of
    // adding to it: 70 + 30 from the two groups plus 10 for Folie is 110, and the 80 is gone.
    kva.requiredPositions = {{{u"Original"_s, 120.0, 150.0, false}, {u"Nachbau"_s, 70.0, std::nullopt, true}},
                             {{u"Arbeit"_s, 30.0, std::nullopt, true}}};
    EXPECT_EQ(calculateKvaSum(kva), 110.0);
}

struct InvoiceCase
{
    const char *name;
    bool business;
    // The initialisers below read as quantity, net price, gross price, the position's own tax rate
    // and the rate of its part. The last two may be missing.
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
    // Near is enough here because this suite is about which prices and rates are used. Exact cent
    // values are demanded by InvoiceCentsTest.
    EXPECT_NEAR(calculateInvoiceSumNetto(c.business, c.positions), c.netto, 1e-9) << c.name;
    EXPECT_NEAR(calculateInvoiceSumBrutto(c.business, c.positions), c.brutto, 1e-9) << c.name;
    EXPECT_EQ(generateTaxText(c.business, c.positions), QString::fromUtf8(c.taxText)) << c.name;
}

// The amount after "aus" is the sum the tax was taken from, gross for private and net for business
// customers, and it appears only when there is more than one rate. In the mixed case 107 + 53.5 =
// 160.50 falls under 7 %, which holds 10.50 of tax, and 3 x 119 = 357 under 19 %, which holds 57.
// So net is 517.50 - 67.50 = 450.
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

// Sums are formed in cents: a line's total is rounded to the cent, each rate's tax is taken from that rate's
// rounded sum, and net + taxes = gross to the cent, whatever binary fractions the prices carry.
struct CentCase
{
    const char *name;
    bool business;
    QList<PricedPosition> positions;
    // Expected sums are whole cents, so the table itself carries no binary fractions. The test
    // divides by 100 to get the one double it accepts.
    qint64 netCents;
    qint64 grossCents;
    const char *taxText;
};

void PrintTo(const CentCase &c, std::ostream *os) { *os << c.name; }

class InvoiceCentsTest : public ::testing::TestWithParam<CentCase>
{ };

// Rounding matters, a plain cast would lose cents: 0.29 * 100 is 28.999999999999996 in binary and
// must become 29.
qint64 asCents(double euros) { return std::llround(euros * 100.0); }

TEST_P(InvoiceCentsTest, SumsAreWholeCentsAndNetPlusTaxesIsGross)
{
    const CentCase &c = GetParam();
    const double net = calculateInvoiceSumNetto(c.business, c.positions);
    const double gross = calculateInvoiceSumBrutto(c.business, c.positions);
    // Exactly the double of a whole number of cents, so that a stored sum compares equal to a recomputed one.
    EXPECT_EQ(net, double(c.netCents) / 100.0) << c.name;
    EXPECT_EQ(gross, double(c.grossCents) / 100.0) << c.name;
    // The taxes are added as integers, so the comparison with gross cannot hide or create a
    // rounding error of its own.
    qint64 taxes = 0;
    for (const TaxLine &line : taxLines(c.business, c.positions)) {
        EXPECT_EQ(line.tax, double(asCents(line.tax)) / 100.0) << c.name << " rate " << line.rate;
        taxes += asCents(line.tax);
    }
    EXPECT_EQ(asCents(net) + taxes, asCents(gross)) << c.name;
    EXPECT_EQ(generateTaxText(c.business, c.positions), QString::fromUtf8(c.taxText)) << c.name;
}

// With gross prices the tax is taken out of each rate's sum and net is what remains. In the last
// case 497.98 holds 79.51, 12.49 holds 0.82 and 5.00 holds nothing, so net is 515.47 - 80.33 =
// 435.14.
INSTANTIATE_TEST_SUITE_P(
    Cents, InvoiceCentsTest,
    ::testing::Values(
        // 0.1 + 0.1 + 0.1 is 0.30000000000000004 in binary.
        CentCase{"three dimes gross",
                 false,
                 {{1.0, 0.0, 0.1, 19.0, std::nullopt},
                  {1.0, 0.0, 0.1, 19.0, std::nullopt},
                  {1.0, 0.0, 0.1, 19.0, std::nullopt}},
                 25,
                 30,
                 "Umsatzsteuer (19,00 %):   0,05 €\n"},
        // Per line the tax would be 0.0057 -> 0.01 three times; from the rate's sum 0.09 it is 0.0171 -> 0.02.
        CentCase{"tax from the rate's rounded sum, not per line",
                 true,
                 {{1.0, 0.03, 0.0, 19.0, std::nullopt},
                  {1.0, 0.03, 0.0, 19.0, std::nullopt},
                  {1.0, 0.03, 0.0, 19.0, std::nullopt}},
                 9,
                 11,
                 "Umsatzsteuer (19,00 %):   0,02 €\n"},
        // 3 x 0.333 = 0.999 is billed as 1.00; 1.5 x 9.99 = 14.985 rounds up as the decimal it is.
        CentCase{"line totals rounded to the cent",
                 true,
                 {{3.0, 0.333, 0.0, 19.0, std::nullopt}, {1.5, 9.99, 0.0, 7.0, std::nullopt}},
                 1599,
                 1723,
                 "Umsatzsteuer (19,00 % aus 1,00 €):   0,19 €\nUmsatzsteuer (7,00 % aus 14,99 €):   1,05 €\n"},
        CentCase{"gross prices over three rates",
                 false,
                 {{2.0, 0.0, 248.99, 19.0, std::nullopt},
                  {1.0, 0.0, 12.49, 7.0, std::nullopt},
                  {1.0, 0.0, 5.0, 0.0, std::nullopt}},
                 43514,
                 51547,
                 "Umsatzsteuer (19,00 % aus 497,98 €):   79,51 €\nUmsatzsteuer (7,00 % aus 12,49 €):   0,82 €\n"
                 "Umsatzsteuer (0,00 % aus 5,00 €):   0,00 €\n"}));

TEST(JobSum, FaultPricesAddUpInCents)
{
    Device device;
    device.errorPrices = QList<ErrorPrice>{{u"a"_s, 0.1, 0.1, true}, {u"b"_s, 0.2, 0.2, true}};
    EXPECT_EQ(calculateJobSum(device, {fault("a"), fault("b")}, false), 0.3) << "not 0.30000000000000004";
}

TEST(JobSum, TheExpectedPriceIsTheHandSetOneElseTheFaultsForTheCustomerKind)
{
    const QList<Error> faults = {fault("display"), fault("akku")};
    struct Case
    {
        const char *name;
        // An empty optional means no price was set by hand. A stored 0 is a set price and must win
        // over the fault prices, so a test for a nonzero value would be wrong here.
        std::optional<double> jobSum;
        std::optional<Device> device;
        bool business;
        double expected;
    };
    const Case cases[] = {
        {"private prices", std::nullopt, pricedDevice(), false, 80.0},
        {"business prices", std::nullopt, pricedDevice(), true, 40.0},
        {"hand-set price wins", 199.0, pricedDevice(), false, 199.0},
        {"hand-set price wins for a business customer", 199.0, pricedDevice(), true, 199.0},
        {"a hand-set 0 is a price", 0.0, pricedDevice(), false, 0.0},
        {"no device", std::nullopt, std::nullopt, false, 0.0},
        {"hand-set price without a device", 49.9, std::nullopt, false, 49.9},
    };
    for (const Case &c : cases)
        EXPECT_EQ(expectedJobPrice(c.jobSum, c.device, faults, c.business), c.expected) << c.name;
}

TEST(InvoiceSums, NotANumberIsWrittenAsSuch)
{
    const QList<PricedPosition> positions = {{1.0, std::numeric_limits<double>::quiet_NaN(), 0.0, 19.0, std::nullopt}};
    // NaN compares unequal to itself, so EXPECT_EQ could not check this. The text still has to
    // name the rate and show NaN rather than a number made up by converting to cents.
    EXPECT_TRUE(std::isnan(calculateInvoiceSumBrutto(true, positions)));
    EXPECT_EQ(generateTaxText(true, positions), u"Umsatzsteuer (19,00 %):   NaN €\n"_s);
}

} // namespace
} // namespace corvalind
