// The sums printed on an invoice add up the German way: each rate's tax from that rate's rounded sum, and
// net + taxes = gross on the paper, whatever figures an older version stored with the invoice.

#include "document_fixture.h"
#include "pdf_api/pdf_api.h"
#include "pdf_inspection.h"

#include <QRegularExpression>
#include <QTimeZone>

#include <cctype>

#include <gtest/gtest.h>

namespace corvalind::pdf {
namespace {

using namespace corvalind::testing;

struct Line
{
    double count;
    double price; // net on a business invoice, gross on any other
    double rate;
};

struct SumsCase
{
    const char *name;
    bool business;
    QList<Line> lines;
    // What an older version stored: net summed from unrounded line amounts.
    double storedNet;
    double storedGross;
    QString net;
    QStringList taxes;
    QString gross;
};

void PrintTo(const SumsCase &c, std::ostream *os) { *os << c.name; }

Invoice invoiceOf(const SumsCase &c)
{
    Invoice invoice;
    invoice.id = QStringLiteral("inv-sums");
    invoice.invoiceNumber = QStringLiteral("RE-2026-0007");
    invoice.date = QDateTime(QDate(2026, 5, 4), QTime(10, 0), QTimeZone::utc());
    invoice.customer = c.business ? businessCustomer() : privateCustomer();
    invoice.b2b = c.business;
    qint64 number = 0;
    for (const Line &line : c.lines) {
        InvoicePosition position;
        position.number = ++number;
        position.name = QStringLiteral("Position %1").arg(number);
        position.count = line.count;
        (c.business ? position.b2b : position.b2c) = line.price;
        position.tax = line.rate;
        invoice.positions << position;
    }
    invoice.sumNetto = c.storedNet;
    invoice.sumBrutto = c.storedGross;
    return invoice;
}

// The amount after a label on the printed page, "12,34" from "Summe: 12,34 €".
QStringList amountsAfter(const QString &text, const QString &label)
{
    QStringList amounts;
    const QRegularExpression pattern(QRegularExpression::escape(label) + QStringLiteral(R"([^\n]*: (-?\d+,\d\d) €)"));
    for (auto it = pattern.globalMatch(text); it.hasNext();)
        amounts << it.next().captured(1);
    return amounts;
}

qint64 cents(const QString &amount)
{
    QString digits = amount;
    digits.remove(u',');
    return digits.toLongLong();
}

class InvoiceSumsOnPaper : public ::testing::TestWithParam<SumsCase>
{ };

TEST_P(InvoiceSumsOnPaper, NetAndTaxesAddUpToTheTotal)
{
    const SumsCase &c = GetParam();
    const InvoiceInput input{.invoices = {invoiceOf(c)}, .store = shop(), .letterPaper = {}};
    const QString text = pdfText(PDFApi::buildInvoices(input).toPdf());

    const QStringList net = amountsAfter(text, QStringLiteral("Nettobetrag"));
    const QStringList taxes = amountsAfter(text, QStringLiteral("Umsatzsteuer ("));
    const QStringList gross = amountsAfter(text, QStringLiteral("Summe"));
    ASSERT_EQ(net.size(), 1) << text.toStdString();
    ASSERT_EQ(gross.size(), 1) << text.toStdString();
    EXPECT_EQ(net.first(), c.net);
    EXPECT_EQ(taxes, c.taxes);
    EXPECT_EQ(gross.first(), c.gross);
    qint64 sum = cents(net.first());
    for (const QString &tax : taxes)
        sum += cents(tax);
    EXPECT_EQ(sum, cents(gross.first())) << "net + taxes = gross";
}

INSTANTIATE_TEST_SUITE_P(
    MixedRates, InvoiceSumsOnPaper,
    ::testing::Values(
        // 41,9328 + 4,6636 = 46,5964 was stored as 46,60; the taxes come from the rate sums 49,90 and 4,99.
        SumsCase{"gross prices at 19 and 7 percent",
                 false,
                 {{1, 49.90, 19}, {1, 4.99, 7}},
                 46.60,
                 54.89,
                 QStringLiteral("46,59"),
                 {QStringLiteral("7,97"), QStringLiteral("0,33")},
                 QStringLiteral("54,89")},
        // Line totals 0,999 and 14,985 are billed as 1,00 and 14,99; summed unrounded they made 15,98 and 17,22.
        SumsCase{"net prices with fractions of a cent",
                 true,
                 {{3, 0.333, 19}, {1.5, 9.99, 7}},
                 15.98,
                 17.22,
                 QStringLiteral("15,99"),
                 {QStringLiteral("0,19"), QStringLiteral("1,05")},
                 QStringLiteral("17,23")},
        // Three lines at 0,03: a tax of 0,0057 per line would round to 0,01 each; from the sum 0,09 it is 0,02.
        SumsCase{"tax of the rate's sum, not of each line",
                 true,
                 {{1, 0.03, 19}, {1, 0.03, 19}, {1, 0.03, 19}, {2, 10.00, 7}},
                 20.09,
                 21.51,
                 QStringLiteral("20,09"),
                 {QStringLiteral("0,02"), QStringLiteral("1,40")},
                 QStringLiteral("21,51")},
        SumsCase{"gross prices over three rates",
                 false,
                 {{2, 248.99, 19}, {1, 12.49, 7}, {1, 5.00, 0}},
                 435.14,
                 515.47,
                 QStringLiteral("435,14"),
                 {QStringLiteral("79,51"), QStringLiteral("0,82"), QStringLiteral("0,00")},
                 QStringLiteral("515,47")},
        // The rates in the order they first occur; gross 2 x 19,99 at 7 % and 0,10 at 19 %.
        SumsCase{"gross prices, the reduced rate first",
                 false,
                 {{2, 19.99, 7}, {1, 0.10, 19}, {1, 0.10, 19}},
                 37.53,
                 40.18,
                 QStringLiteral("37,53"),
                 {QStringLiteral("2,62"), QStringLiteral("0,03")},
                 QStringLiteral("40,18")}),
    [](const auto &param) {
        std::string name = param.param.name;
        for (char &ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

} // namespace
} // namespace corvalind::pdf
