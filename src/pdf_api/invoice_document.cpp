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
constexpr double kTextColumnLeft = 110; // position number, part number and the space after it
constexpr double kTextColumnWidth = 175;
constexpr double kStampSpaceBelow = 120;
constexpr double kAddressToData = 160;
constexpr double kMinAddressToData = 20; // the labels of the data may reach this far to the left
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

QString salutation(const Customer &customer)
{
    return customer.letterSalutation() + QStringLiteral("\nwir erlauben uns, Ihnen Folgendes zu berechnen:");
}

// What a German invoice must name beside its number and date (§ 14 UStG): the day of the service, which is the
// invoice's day unless a delivery date was given, and the shop's tax number.
QList<QPair<QString, QString>> invoiceData(const Invoice &invoice, const Store &store)
{
    QList<QPair<QString, QString>> data{{QStringLiteral("Rechnungsnummer:"), invoice.invoiceNumber},
                                        {QStringLiteral("Kundennummer:"), invoice.customer.number}};
    if (!invoice.taxID.isEmpty())
        data.append({QStringLiteral("SteuerID:"), invoice.taxID});
    data.append({QStringLiteral("Datum:"), formatDate(shopDay(invoice.date))});
    data.append({QStringLiteral("Leistungsdatum:"), formatDate(shopDay(invoice.deliveryDate.value_or(invoice.date)))});
    if (!store.taxNumber.trimmed().isEmpty())
        data.append({QStringLiteral("Steuernummer:"), store.taxNumber.trimmed()});
    return data;
}

// An invoice must name who issues it (§ 14 UStG): printed without letter paper, its first line does.
BlockPtr headBlock(const Invoice &invoice, const Store &store, bool withSender)
{
    const QList<QPair<QString, QString>> data = invoiceData(invoice, store);

    // The data keep their place at the right: the address before them wraps when it is long, and the 160 pt
    // between them shrink first.
    const BlockPtr address = recipientLines(invoice.customer);
    const BlockPtr dataColumn = letterData(data);
    const double addressWidth = std::min(address->naturalWidth(), kContentWidth - kLetterDataWidth - kMinAddressToData);
    const double space = std::min(kAddressToData, kContentWidth - kLetterDataWidth - addressWidth);
    const BlockPtr shopLine = column({storeNumberLine(store, withSender), gap(5)});
    const double top = shopLine->height(kContentWidth);
    const QString title = QStringLiteral("Rechnung");
    // The title stands under the address; the salutation, which spans the page, under the data.
    const BelowLetterHead part{.designedTop = 72, .firstText = 25, .firstTextBesideData = 25 + titleHeight(title) + 10};
    const double openingTop = belowAddress(part, top + address->height(addressWidth),
                                           top + dataColumn->height(kLetterDataWidth));
    const BlockPtr letterHead = column({
        shopLine,
        row({{column({address, gap(30)}), addressWidth}, {gap(0), space}, {dataColumn, kLetterDataWidth}}),
        qrCode(QStringLiteral("iv-") + invoice.id, QrLevel::H, 50, Qt::AlignRight),
    });
    const BlockPtr opening = column({
        gap(25),
        text(title, bold(19)),
        gap(10),
        // Beside the QR code, whose place follows the address.
        row({{text(salutation(invoice.customer), regular()), kBesideCode}}),
        gap(20),
        tableHead({{QStringLiteral("Pos."), 30},
                   {QStringLiteral("Nr."), 80},
                   {QStringLiteral("Bezeichnung"), 180},
                   {QStringLiteral("Menge"), 50},
                   {QStringLiteral("Einzel P."), 60},
                   {QStringLiteral("Gesamt P."), 60}}),
    });
    return stack({{letterHead, 0}, {opening, openingTop}});
}

// A line's text in the third column, alone in its row.
BlockPtr textOnlyRow(const QString &content)
{
    return row({{gap(0), kTextColumnLeft}, {text(content, regular()), kTextColumnWidth}});
}

BlockPtr positionBlock(const Invoice &invoice, const InvoicePosition &position)
{
    QString description = position.name.value_or(QString());
    if (hasText(position.description))
        description += QLatin1Char('\n') + *position.description;
    const double price = unitPrice(invoice, position);
    const TextStyle right = aligned(regular(), Qt::AlignRight);
    QList<BlockPtr> blocks{
        gap(3),
        row({{text(QString::number(position.number), regular()), 30},
             {text(position.partNumber.value_or(QString()), regular()), 75},
             {gap(0), 5},
             {text(description, regular()), kTextColumnWidth},
             {gap(0), 5},
             {text(quantityText(position.count), right), 50},
             {text(formatEuro(price), right), 60},
             {text(formatEuro(price * position.count), right), 60}}),
    };
    // Every piece reference on a row of its own, so a line with many pieces continues on the next page instead of
    // running into the foot of this one.
    for (const QString &piece : position.partId)
        blocks.append(textOnlyRow(piece));
    blocks << gap(4) << rule();
    return column(blocks);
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
    section.blocks.append(padded(headBlock(invoice, store, !letterPaper), kContentInsets));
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
