// The rules of the invoice editor's dialogs without a display: position numbers, net and gross prices, the
// values a position opens and saves with, piece references, and the payment's cap.
#include "features/invoices/blocs/payment/payment_form.h"
#include "features/invoices/blocs/position/piece_references.h"
#include "features/invoices/blocs/position/position_form.h"
#include "repositories/part_repository/models/individual_part.h"

#include <gtest/gtest.h>

namespace corvalind {
namespace {

using namespace Qt::StringLiterals;
using namespace invoice_position;

// Only number and name are set; prices, count, rate and pieces keep their defaults until a test
// fills them in.
InvoicePosition numbered(qint64 number)
{
    InvoicePosition position;
    position.number = number;
    position.name = u"Position %1"_s.arg(number);
    return position;
}

QList<InvoicePosition> numberedList(std::initializer_list<qint64> numbers)
{
    QList<InvoicePosition> positions;
    for (qint64 number : numbers)
        positions << numbered(number);
    return positions;
}

// By default a good sold in whole pieces, three in stock and without a rate of its own. The two
// prices are independent: 50 is the net price for businesses and 107 the gross price for private
// customers.
Part product(bool enableTime = false, bool service = false, qint64 available = 3, std::optional<Tax> tax = {})
{
    Part part;
    part.id = u"produkt-1"_s;
    part.partNumber = u"AK-100"_s;
    part.name = u"Akku"_s;
    part.description = u"Ersatzakku"_s;
    part.priceNettoB2B = 50;
    part.priceBruttoB2C = 107;
    part.enableTime = enableTime;
    part.service = service;
    part.availableCount = available;
    part.tax = tax;
    return part;
}

// The next number is the highest plus 10, not one derived from the count or the last entry. With
// 10 and 30 left, counting would give 30 again; with 70 before 15, the last entry would give 25.
TEST(PositionNumbers, NextIsTenAboveTheHighestSoNoNumberRepeats)
{
    struct Case
    {
        const char *what;
        QList<InvoicePosition> positions;
        qint64 expected;
    };
    const Case cases[] = {
        {"first position", {}, 10},
        {"three in a row", numberedList({10, 20, 30}), 40},
        {"the middle one removed", numberedList({10, 30}), 40},
        {"the first one removed", numberedList({20, 30}), 40},
        {"numbers changed by hand, unsorted", numberedList({70, 15}), 80},
    };
    for (const Case &c : cases)
        EXPECT_EQ(nextPositionNumber(c.positions), c.expected) << c.what;
}

// Passing the edited position keeps its number, here 30; passing none asks for a new one, here 40.
// The list is the same in both calls, so only that argument makes the difference.
TEST(PositionNumbers, EditedPositionKeepsItsNumberAndANewOneNeverDuplicates)
{
    const QList<InvoicePosition> positions = numberedList({10, 30});
    const PositionEntry entry{.name = u"Reparatur"_s, .b2bNet = u"10"_s, .b2cGross = u"11,90"_s, .count = u"1"_s};
    EXPECT_EQ(buildPosition(entry, positions[1], positions).number, 30);
    const InvoicePosition added = buildPosition(entry, std::nullopt, positions);
    EXPECT_EQ(added.number, 40);
    for (const InvoicePosition &existing : positions)
        EXPECT_NE(added.number, existing.number);
}

// Each price has a partner within the same kind of customer, and a change to one rewrites the
// other at the given rate. No value as the result means that the partner's text is left as it is.
TEST(PositionPrices, NetAndGrossKeptInStep)
{
    struct Case
    {
        const char *what;
        PriceField changed;
        QString text;
        double rate;
        PriceField rewritten;
        std::optional<QString> expected;
    };
    // Worked through: 10,5 net at 7 % is 11.235, shown as 11,24; 59.5 gross at 19 % is 59.5 / 1.19
    // = 50. At a rate of 0 both fields show the same amount.
    const Case cases[] = {
        {"business net to gross", PriceField::b2bNet, u"100"_s, 19, PriceField::b2bGross, u"119,00"_s},
        {"private gross to net", PriceField::b2cGross, u"119"_s, 19, PriceField::b2cNet, u"100,00"_s},
        {"private net to gross at 7 %", PriceField::b2cNet, u"10,5"_s, 7, PriceField::b2cGross, u"11,24"_s},
        {"business gross to net, point", PriceField::b2bGross, u"59.5"_s, 19, PriceField::b2bNet, u"50,00"_s},
        {"no tax", PriceField::b2bNet, u"12,34"_s, 0, PriceField::b2bGross, u"12,34"_s},
        {"not a number leaves the partner", PriceField::b2bNet, u"1,2,3"_s, 19, PriceField::b2bGross, std::nullopt},
        {"empty leaves the partner", PriceField::b2cGross, QString(), 19, PriceField::b2cNet, std::nullopt},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(partnerField(c.changed), c.rewritten) << c.what;
        EXPECT_EQ(partnerText(c.changed, c.text, c.rate), c.expected) << c.what;
    }
}

// Reading is tolerant about the separator but not about the rest: a second comma or a word gives
// no value rather than a partial number.
TEST(PositionPrices, NumbersReadWithCommaOrPointAndWrittenWithComma)
{
    EXPECT_EQ(readDecimal(u"12,5"_s), 12.5);
    EXPECT_EQ(readDecimal(u"12.5"_s), 12.5);
    EXPECT_EQ(readDecimal(u"1,2,3"_s), std::nullopt);
    EXPECT_EQ(readDecimal(u"zwölf"_s), std::nullopt);
    EXPECT_EQ(decimalText(119), u"119,00"_s);
    // An amount that rounds to zero must lose its sign, otherwise the field would show -0,00.
    EXPECT_EQ(decimalText(-0.001), u"0,00"_s);
    EXPECT_EQ(taxRateText(19), u"19.00 %"_s) << "the rate list alone uses the decimal point";
}

// The texts a position opens with: four prices, the index of the chosen rate in the list, and the
// count. The prices stand in the order business net, business gross, private net, private gross.
TEST(PositionOpening, FieldsRateAndCountFromThePosition)
{
    const QList<Tax> taxes = {{7, u"t7"_s}, {19, u"t19"_s}, {0, u"t0"_s}};
    struct Case
    {
        const char *what;
        std::optional<InvoicePosition> position;
        QList<Tax> taxes;
        PriceTexts prices;
        // An index into the list of rates, not the rate: 1 stands for 19 % in the usual list. It
        // is empty only when there are no rates to choose from.
        std::optional<int> taxIndex;
        QString count;
    };
    InvoicePosition at7 = numbered(10);
    at7.b2b = 100;
    at7.b2c = 107;
    at7.tax = 7;
    at7.count = 2.5;
    // A rate of 16 % is not in the list, so 19 % is selected, yet the prices are still worked out
    // at 16 %: 100 net gives 116,00 gross, and 107 gross gives 107 / 1.16 = 92,24 net.
    InvoicePosition unknownRate = at7;
    unknownRate.tax = 16;
    InvoicePosition ofProduct = at7;
    ofProduct.product = product();
    ofProduct.count = 3;
    // The same product data billed by time: the count then opens with two decimals, 1,50, while
    // whole pieces open as a plain 3.
    InvoicePosition byTime = ofProduct;
    byTime.product = product(true);
    byTime.count = 1.5;
    const Case cases[] = {
        {"new position", std::nullopt, taxes, {u"0,00"_s, u"0,00"_s, u"0,00"_s, u"0,00"_s}, 1, u"1,00"_s},
        {"free position at 7 %", at7, taxes, {u"100,00"_s, u"107,00"_s, u"100,00"_s, u"107,00"_s}, 0, u"2,50"_s},
        {"rate not in the list: 19 % chosen",
         unknownRate,
         taxes,
         {u"100,00"_s, u"116,00"_s, u"92,24"_s, u"107,00"_s},
         1,
         u"2,50"_s},
        {"no 19 % rate: the first",
         std::nullopt,
         {{7, u"t7"_s}, {0, u"t0"_s}},
         {u"0,00"_s, u"0,00"_s, u"0,00"_s, u"0,00"_s},
         0,
         u"1,00"_s},
        {"no rates at all", std::nullopt, {}, {u"0,00"_s, u"0,00"_s, u"0,00"_s, u"0,00"_s}, std::nullopt, u"1,00"_s},
        {"product in whole pieces", ofProduct, taxes, {u"100,00"_s, u"107,00"_s, u"100,00"_s, u"107,00"_s}, 0, u"3"_s},
        {"product billed by time", byTime, taxes, {u"100,00"_s, u"107,00"_s, u"100,00"_s, u"107,00"_s}, 0, u"1,50"_s},
    };
    for (const Case &c : cases) {
        const PositionOpening opening = openPosition(c.position, c.taxes);
        EXPECT_EQ(opening.prices, c.prices) << c.what;
        EXPECT_EQ(opening.taxIndex, c.taxIndex) << c.what;
        EXPECT_EQ(opening.count, c.count) << c.what;
    }
}

// Turns the texts of the fields into the stored values. Texts that cannot be read fall back to a
// usable value: an empty price becomes 0 and an unreadable count becomes 1.
TEST(PositionSaving, PricesCountAndRateAsSaved)
{
    const Tax at7{7, u"t7"_s};
    struct Case
    {
        const char *what;
        PositionEntry entry;
        // The business price is stored net and the private price gross, matching the two price
        // texts in the entry.
        double b2b, b2c, count;
        std::optional<double> tax;
        std::optional<QString> partNumber;
    };
    // A product in whole pieces has its decimals cut off, not rounded: 2,70 becomes 2. Billed by
    // time, 1,5 stays 1.5. A product with its own 7 % is saved at 7 even though 19 was chosen,
    // while one without a rate takes the chosen one.
    const Case cases[] = {
        {"free position",
         {.name = u"Arbeit"_s, .b2bNet = u"100"_s, .b2cGross = u"119"_s, .count = u"1,50"_s, .chosenRate = 19},
         100,
         119,
         1.5,
         19,
         std::nullopt},
        {"empty prices are 0, a count that is no number 1", {.count = u"x"_s}, 0, 0, 1, std::nullopt, std::nullopt},
        {"product sold in whole pieces",
         {.product = product(), .b2bNet = u"50"_s, .b2cGross = u"107"_s, .count = u"2,70"_s, .chosenRate = 19},
         50,
         107,
         2,
         19,
         u"AK-100"_s},
        {"product billed by time keeps decimals",
         {.product = product(true), .count = u"1,5"_s},
         0,
         0,
         1.5,
         std::nullopt,
         u"AK-100"_s},
        {"the product's own rate wins over the chosen one",
         {.product = product(false, false, 3, at7), .count = u"1"_s, .chosenRate = 19},
         0,
         0,
         1,
         7,
         u"AK-100"_s},
    };
    for (const Case &c : cases) {
        // No edited position and no others on the invoice, so only the entry decides what is
        // compared here.
        const InvoicePosition saved = buildPosition(c.entry, std::nullopt, {});
        EXPECT_EQ(saved.b2b, c.b2b) << c.what;
        EXPECT_EQ(saved.b2c, c.b2c) << c.what;
        EXPECT_EQ(saved.count, c.count) << c.what;
        EXPECT_EQ(saved.tax, c.tax) << c.what;
        EXPECT_EQ(saved.partNumber, c.partNumber) << c.what;
    }
}

// The limit includes the last piece: 3 of 3 pass and 4 of 3 are refused. A service passes with 40
// asked and 0 available, and a free position has no product to compare with.
TEST(PositionSaving, StockLimitsCountsOfGoodsButNotOfServices)
{
    struct Case
    {
        const char *what;
        std::optional<Part> part;
        double count;
        bool refused;
    };
    const Case cases[] = {
        {"three in stock, four asked", product(false, false, 3), 4, true},
        {"three in stock, three asked", product(false, false, 3), 3, false},
        {"a service has no stock", product(false, true, 0), 40, false},
        {"free position", std::nullopt, 1000, false},
    };
    // The function gives the message to show or nothing, so an accepted count is one without a
    // message.
    for (const Case &c : cases)
        EXPECT_EQ(stockMessage(c.part, c.count), c.refused ? std::optional(kStockTooSmall) : std::nullopt) << c.what;
}

// A piece has two names, its id and the short code derived from it, and either may be typed or
// stored. The comparison must therefore match across both forms, and codes must match regardless
// of upper and lower case.
TEST(PieceReferences, APieceIsNamedByItsIdOrItsCodeInAnyCase)
{
    const QString id = u"6650a3f1c2d4e5f60718"_s;
    const QString code = shortCodeOf(id);
    // The cases below need a real short form of the id, so the test stops here if the code does
    // not have its eight characters.
    ASSERT_EQ(code.size(), 8);
    struct Case
    {
        const char *what;
        QString reference;
        QStringList taken;
        bool expected;
    };
    // The piece that must not match differs from the id in its last character only, so comparing
    // just the beginning would wrongly take it for the same one.
    const Case cases[] = {
        {"same id", id, {id}, true},
        {"code against id", code, {id}, true},
        {"id against code", id, {code}, true},
        {"code in capitals", code.toUpper(), {code}, true},
        {"another piece", id, {u"6650a3f1c2d4e5f60719"_s}, false},
        {"nothing taken", code, {}, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(pieceTaken(c.reference, c.taken), c.expected) << c.what;
}

// Without an index the pieces of all positions are collected in order, as for a new position.
// Index 1 leaves out b and c, so the edited position may keep its own pieces.
TEST(PieceReferences, TheEditedPositionsOwnPiecesAreFreeForIt)
{
    QList<InvoicePosition> positions = numberedList({10, 20, 30});
    positions[0].partId = QStringList{u"a"_s};
    positions[1].partId = QStringList{u"b"_s, u"c"_s};
    positions[2].partId = QStringList{u"d"_s};
    EXPECT_EQ(piecesOnOtherPositions(positions, std::nullopt), (QStringList{u"a"_s, u"b"_s, u"c"_s, u"d"_s}));
    EXPECT_EQ(piecesOnOtherPositions(positions, 1), (QStringList{u"a"_s, u"d"_s}));
}

// The payments are set only when there are any; otherwise the field keeps its default, as on an
// invoice that has not been paid at all.
Invoice invoiceOf(double gross, QList<double> paid)
{
    Invoice invoice;
    invoice.id = u"rechnung-1"_s;
    invoice.sumBrutto = gross;
    if (!paid.isEmpty()) {
        QList<InvoicePayment> payments;
        for (double sum : paid)
            payments << InvoicePayment{.date = {}, .sum = sum, .invoiceID = invoice.id, .paymentType = {}};
        invoice.payments = payments;
    }
    return invoice;
}

TEST(PaymentForm, OpensWithTheOpenSumCashTodayAndClosing)
{
    // The time is handed to the form, so the preset date can be compared exactly and does not
    // depend on when the test runs.
    const QDateTime now(QDate(2026, 3, 4), QTime(10, 30));
    const invoice_payment::PaymentForm form(invoiceOf(119, {19}), now);
    EXPECT_DOUBLE_EQ(form.openSum(), 100);
    EXPECT_EQ(form.amountText(), u"100,00"_s);
    EXPECT_TRUE(form.close());
    // Remaining is the open sum less the proposed amount, 100 - 100, and has to be exactly zero.
    EXPECT_EQ(form.remaining(), 0);
    EXPECT_EQ(form.paymentType(), u"Bar"_s);
    EXPECT_EQ(form.date(), now);
    EXPECT_EQ(invoice_payment::paymentTypes(),
              (QStringList{u"Bar"_s, u"Karte"_s, u"Überweisung"_s, u"PayPal"_s, u"Gutschein"_s}));
    // 35.7 - 10.1 - 0.2 - 5.4 is 20, but these decimals have no exact binary form. The comparison
    // allows only a tiny deviation in the last digits.
    EXPECT_DOUBLE_EQ(invoice_payment::openSumOf(invoiceOf(35.7, {10.1, 0.2, 5.4})), 20.0);
}

// Types an amount, optionally sets the tick by hand, and saves. With 100 open, whatever goes
// beyond it is cut to 100, and reaching it closes the invoice; smaller amounts are sent as typed.
TEST(PaymentForm, TheAmountIsCappedAtTheOpenSum)
{
    struct Case
    {
        const char *what;
        QList<double> paid;
        QString typed;
        // Set after typing because typing decides the flag itself and would overwrite an earlier
        // choice.
        std::optional<bool> tickAfterTyping;
        // No value means that saving is refused and gives no result.
        std::optional<double> sent;
        bool close;
        QString shownAfterSave;
    };
    // An amount below the open sum keeps its typed form, such as 12.5 with a point, while one that
    // reaches it is rewritten as 100,00. With 100 and 19 paid nothing is open, so an amount of 0
    // already covers the rest and closes.
    const Case cases[] = {
        {"part payment", {19}, u"40"_s, std::nullopt, 40, false, u"40"_s},
        {"part payment, closed by hand", {19}, u"40"_s, true, 40, true, u"40"_s},
        {"more than open is cut to the open sum", {19}, u"150"_s, std::nullopt, 100, true, u"100,00"_s},
        {"exactly open", {19}, u"100"_s, std::nullopt, 100, true, u"100,00"_s},
        {"comma", {19}, u"12,5"_s, std::nullopt, 12.5, false, u"12,5"_s},
        {"point", {19}, u"12.5"_s, std::nullopt, 12.5, false, u"12.5"_s},
        {"empty sends nothing", {19}, QString(), std::nullopt, std::nullopt, true, QString()},
        {"already paid off: 0 closes", {100, 19}, u"0,00"_s, std::nullopt, 0, true, u"0,00"_s},
    };
    for (const Case &c : cases) {
        invoice_payment::PaymentForm form(invoiceOf(119, c.paid), QDateTime(QDate(2026, 1, 5), QTime(9, 0)));
        form.setAmountText(c.typed);
        if (c.tickAfterTyping)
            form.setClose(*c.tickAfterTyping);
        const auto result = form.save();
        ASSERT_EQ(result.has_value(), c.sent.has_value()) << c.what;
        EXPECT_EQ(form.amountText(), c.shownAfterSave) << c.what;
        // A refused amount has no payment to look at, so only the unchanged text was compared for
        // it, and the closing flag of that row plays no part.
        if (!result)
            continue;
        EXPECT_DOUBLE_EQ(result->payment.sum, *c.sent) << c.what;
        EXPECT_EQ(result->close, c.close) << c.what;
        EXPECT_EQ(result->payment.invoiceID, u"rechnung-1"_s) << c.what;
        EXPECT_EQ(result->payment.paymentType, u"Bar"_s) << c.what;
    }
}

// Follows the flag and the remainder through a series of edits on one form, so each step starts
// from what the step before left behind.
TEST(PaymentForm, TypingDecidesClosingAndTheRemainder)
{
    invoice_payment::PaymentForm form(invoiceOf(119, {19}), QDateTime::currentDateTime());
    form.setAmountText(u"40"_s);
    EXPECT_FALSE(form.close());
    EXPECT_DOUBLE_EQ(form.remaining(), 60);
    // The flag is false from typing 40 before, and an unreadable text must not change it in either
    // direction.
    form.setAmountText(u"40,x"_s);
    EXPECT_FALSE(form.close()) << "a text that is no number leaves the flag";
    form.setAmountText(u"100"_s);
    EXPECT_TRUE(form.close());
    EXPECT_EQ(form.remaining(), 0);
    form.setAmountText(u"250"_s);
    // Leaving the field is enough to cut 250 down to the open 100; the form does not have to be
    // saved for it.
    form.finishAmount();
    EXPECT_EQ(form.amountText(), u"100,00"_s);
}

} // namespace
} // namespace corvalind
