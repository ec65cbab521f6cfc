#include "core/utils/clock.h"
#include "core/utils/number_format.h"
#include "pdf_api/barcodes.h"
#include "pdf_api/document_files.h"
#include "pdf_api/document_parts.h"
#include "pdf_api/formats.h"
#include "repositories/common/money_sums.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace corvalind::pdf {

using namespace parts;

namespace {

constexpr double kTopMargin = 170;
constexpr int kMaxPagesPerInvoice = 20;
constexpr double kMinAmountWidth = 60;
constexpr double kStampSpaceBelow = 120;
const QColor kStampRed(0xff, 0x00, 0x00);

// The unit price a line is printed and taxed with: net on a business invoice, gross on any other.
double unitPrice(const Invoice &invoice, const InvoicePosition &position)
{
    return invoice.b2b ? position.b2b : position.b2c;
}

// A whole quantity without decimals, any other with two; a decimal comma in both.
QString quantityText(double count)
{
    return count == std::floor(count) ? QString::number(count, 'f', 0) : formatDecimal(count);
}

// Every piece reference sold with a line on a line of its own below the line's text.
QString serialNumberText(const QStringList &pieces)
{
    QString out;
    for (const QString &piece : pieces)
        out += QLatin1Char('\n') + piece;
    return out;
}

QString salutation(const Customer &customer)
{
    QString out = QStringLiteral("Sehr geehrte/r");
    if (hasText(customer.anrede))
        out += QLatin1Char(' ') + *customer.anrede;
    return out + QLatin1Char(' ') + customer.firstName + QLatin1Char(' ') + customer.lastName +
        QStringLiteral(",\nwir erlauben uns ihnen folgendes zu berechnen");
}

BlockPtr headBlock(const Invoice &invoice, const Store &store)
{
    QList<QPair<QString, QString>> data{{QStringLiteral("Rechnungsnummer:"), invoice.invoiceNumber},
                                        {QStringLiteral("Kundennummer:"), invoice.customer.number}};
    if (!invoice.taxID.isEmpty())
        data.append({QStringLiteral("SteuerID:"), invoice.taxID});
    data.append({QStringLiteral("Datum:"), formatDate(shopDay(invoice.date))});

    const BlockPtr letterHead = column({
        storeNumberLine(store),
        gap(5),
        row({{recipientColumn(invoice.customer), Cell::Auto}, {gap(0), 160}, {letterData(data), Cell::Auto}}),
        qrCode(QStringLiteral("iv-") + invoice.id, QrLevel::H, 50, Qt::AlignRight),
    });
    const BlockPtr opening = column({
        gap(25),
        text(QStringLiteral("Rechnung"), bold(19)),
        gap(10),
        text(salutation(invoice.customer), regular()),
        gap(20),
        tableHead({{QStringLiteral("Pos."), 30},
                   {QStringLiteral("Nr."), 80},
                   {QStringLiteral("Bezeichnung"), 180},
                   {QStringLiteral("Menge"), 50},
                   {QStringLiteral("Einzel P."), 60},
                   {QStringLiteral("Gesamt P."), 60}}),
    });
    return stack({{letterHead, 0}, {opening, 72}});
}

BlockPtr positionBlock(const Invoice &invoice, const InvoicePosition &position)
{
    QString description = position.name.value_or(QString());
    if (hasText(position.description))
        description += QLatin1Char('\n') + *position.description;
    description += serialNumberText(position.partId);
    const double price = unitPrice(invoice, position);
    const TextStyle right = aligned(regular(), Qt::AlignRight);
    return column({
        gap(3),
        row({{text(QString::number(position.number), regular()), 30},
             {text(position.partNumber.value_or(QString()), regular()), 75},
             {gap(0), 5},
             {text(description, regular()), 175},
             {gap(0), 5},
             {text(quantityText(position.count), right), 50},
             {text(formatEuro(price), right), 60},
             {text(formatEuro(price * position.count), right), 60}}),
        gap(4),
        rule(),
    });
}

// A label and its amount at the right edge, the amount right-aligned in a box at least 60 pt wide.
BlockPtr amountRow(BlockPtr label, const QString &amount)
{
    const BlockPtr value = text(amount, aligned(regular(), Qt::AlignRight));
    return row({{gap(0), Cell::Flex},
                {std::move(label), Cell::Auto},
                {value, std::max(kMinAmountWidth, value->naturalWidth())}});
}

// One row per tax rate in the order the rates first occur; the base is named only beside other rates.
QList<BlockPtr> taxRows(const Invoice &invoice)
{
    const QList<TaxLine> lines = taxLines(invoice.b2b, pricedPositions(invoice.positions));
    QList<BlockPtr> rows;
    for (const TaxLine &line : lines) {
        QString label = QStringLiteral("Umsatzsteuer (") + formatDecimal(line.rate) + QStringLiteral(" %");
        if (lines.size() > 1)
            label += QStringLiteral(" aus ") + formatEuro(line.base);
        label += QStringLiteral("):");
        rows.append(amountRow(text(label, regular()), formatEuro(line.tax) + QLatin1Char('\n')));
    }
    return rows;
}

QString invoiceText(const Invoice &invoice, const Store &store)
{
    QString out = store.invoiceText.value_or(QString());
    out.replace(QStringLiteral("{rechnungsnummer}"), invoice.invoiceNumber);
    out.replace(QStringLiteral("{anrede}"), invoice.customer.anrede.value_or(QString()));
    out.replace(QStringLiteral("{vorname}"), invoice.customer.firstName);
    out.replace(QStringLiteral("{nachname}"), invoice.customer.lastName);
    return out;
}

BlockPtr sumBlock(const Invoice &invoice, const Store &store)
{
    QList<BlockPtr> blocks{
        gap(5), amountRow(text(QStringLiteral("Nettobetrag: "), regular()), formatEuro(invoice.calculatedSumNetto()))};
    blocks << taxRows(invoice) << gap(5) << rule() << gap(5)
           << amountRow(text(QStringLiteral("Summe: "), bold()), formatEuro(invoice.calculatedSumBrutto())) << gap(15)
           << text(invoice.freeText, regular()) << gap(15) << text(invoiceText(invoice, store), regular());
    return column(blocks);
}

// "Storniert" and the day of the cancellation, tilted by 15 degrees over the middle of every page: a red layer
// at 40 % opacity under the same text in white.
PagePainter cancellationStamp(const QDateTime &cancelledAt)
{
    const QString day = formatDate(shopDay(cancelledAt));
    const auto layer = [&day](const QColor &textColor, const QColor &fill, double opacity) {
        return box(column({text(QStringLiteral("Storniert"), aligned(colored(bold(24), textColor), Qt::AlignHCenter)),
                           text(day, aligned(colored(regular(12), textColor), Qt::AlignHCenter))}),
                   BoxStyle{.fill = fill, .padding = QMarginsF(60, 8, 60, 8), .opacity = opacity});
    };
    const BlockPtr lower = layer(Qt::black, kStampRed, 0.4);
    const BlockPtr upper = layer(Qt::white, Qt::transparent, 1.0);
    return [lower, upper](QPainter &painter, const QRectF &page) {
        const double width = lower->naturalWidth();
        const double height = lower->height(width);
        // The stamp and the empty space below it are centred on the page, so the stamp sits above the middle.
        const QRectF stamp(-width / 2, -(height + kStampSpaceBelow) / 2, width, height);
        painter.save();
        painter.translate(page.center());
        painter.rotate(-180.0 / 12.0);
        lower->paint(painter, stamp);
        upper->paint(painter, stamp);
        painter.restore();
    };
}

Section invoiceSection(const Invoice &invoice, const Store &store, const PagePainter &letterPaper)
{
    Section section = flowingA4(kTopMargin, kMaxPagesPerInvoice, letterPaper);
    if (invoice.storno)
        section.foreground = cancellationStamp(*invoice.storno);
    section.blocks.append(padded(headBlock(invoice, store), kContentInsets));
    for (const InvoicePosition &position : invoice.positions)
        section.blocks.append(padded(positionBlock(invoice, position), kContentInsets));
    section.blocks.append(padded(sumBlock(invoice, store), kContentInsets));
    return section;
}

} // namespace

PagedDocument PDFApi::buildInvoices(const InvoiceInput &input)
{
    if (input.invoices.isEmpty())
        throw std::runtime_error("Es wurde keine Rechnung zum Drucken ausgewählt.");
    // Rendered once and drawn behind every page of every invoice.
    const PagePainter letterPaper = letterPaperBackground(input.letterPaper);
    PagedDocument document;
    for (const Invoice &invoice : input.invoices)
        document.addSection(invoiceSection(invoice, input.store, letterPaper));
    return document;
}

QString PDFApi::generateInvoicePdf(const InvoiceInput &input)
{
    const QString name = input.invoices.size() == 1
        ? QStringLiteral("Rechnung_") + input.invoices.first().invoiceNumber + QStringLiteral(".pdf")
        : QStringLiteral("Rechnungen_") + fileDate(Clock::today()) + QStringLiteral(".pdf");
    return saveDocument(name, buildInvoices(input));
}

} // namespace corvalind::pdf
