/*
 * Builds the pieces that the PDF documents share: text styles, page sections, the letter head, and
 * rows for device and fault data. Most functions return blocks or sections that are painted later,
 * but several measure blocks first to decide where the next part starts or how much of it fits.
 * Such a measurement is right only if it uses the same content, style and width as the layout. The
 * letter head therefore takes its blocks and its body offset from the same helpers, and the
 * one-page body gives its middle part just the height the other two leave.
 */
#include "pdf_api/document_parts.h"

#include "core/utils/number_format.h"
#include "pdf_api/barcodes.h"
#include "pdf_api/formats.h"
#include "pdf_api/letter_paper.h"

#include <QPainter>

#include <algorithm>

namespace corvalind::pdf::parts {

TextStyle regular(double size) { return TextStyle{.size = size}; }
TextStyle bold(double size) { return TextStyle{.size = size, .bold = true}; }
TextStyle label(double size) { return TextStyle{.size = size, .face = Face::Helvetica}; }
TextStyle labelBold(double size) { return TextStyle{.size = size, .bold = true, .face = Face::Helvetica}; }
TextStyle labelOblique(double size) { return TextStyle{.size = size, .italic = true, .face = Face::Helvetica}; }

// Like the other style modifiers, this changes its own copy and returns it, so calls can be
// nested, as in lines(aligned(regular(), Qt::AlignRight), 1), without touching the caller's style.
TextStyle aligned(TextStyle style, Qt::Alignment align)
{
    style.align = align;
    return style;
}

TextStyle lines(TextStyle style, int maxLines)
{
    style.maxLines = maxLines;
    return style;
}

namespace {

// Compares the height with the line limit to the height without it: if the text needs no more room
// when unlimited, nothing was cut. A style whose maxLines is already 0 therefore fits at every
// size.
bool fitsLines(const QString &content, const TextStyle &style, double width)
{
    TextStyle unlimited = style;
    unlimited.maxLines = 0;
    return text(content, unlimited)->height(width) <= text(content, style)->height(width);
}

} // namespace

double fittingSize(const QString &content, const TextStyle &style, double width, double smallest)
{
    constexpr double kStep = 0.5;
    TextStyle trial = style;
    // The size drops by half a point until the text fits, and the last step is clamped to the
    // limit. From 10 with a smallest size of 8.2 it tries 10, 9.5, 9, 8.5 and ends at 8.2. That
    // last size is returned even if the text still does not fit, and a style already at or below
    // the limit keeps its size.
    while (trial.size > smallest && !fitsLines(content, trial, width))
        trial.size = std::max(smallest, trial.size - kStep);
    return trial.size;
}

TextStyle fitted(const QString &content, TextStyle style, double width, double smallest)
{
    style.size = fittingSize(content, style, width, smallest);
    // At the smallest size a text that is still too long loses its line limit, so it grows
    // downwards instead of being cut. The caller must allow for the extra height.
    if (!fitsLines(content, style, width))
        style.maxLines = 0;
    return style;
}

TextStyle colored(TextStyle style, const QColor &color)
{
    style.color = color;
    return style;
}

bool hasText(const std::optional<QString> &value) { return value && !value->isEmpty(); }

// Values are trimmed before they are tested, so a field of blanks counts as missing and leaves no
// stray separator. Street "Hauptstr. 1", postcode "12345" and city "Musterstadt" become "Hauptstr.
// 1 · 12345 Musterstadt"; without a street, only the town remains.
SenderLines senderLines(const Store &store)
{
    SenderLines sender{.name = store.storeName.trimmed(), .details = {}};
    const QString town = (store.plz.trimmed() + QLatin1Char(' ') + store.city.trimmed()).trimmed();
    QStringList address;
    for (const QString &part : {store.street.trimmed(), town})
        if (!part.isEmpty())
            address.append(part);
    if (!address.isEmpty())
        sender.details.append(address.join(QStringLiteral(" · ")));
    if (!store.telephoneNumber.trimmed().isEmpty())
        sender.details.append(QStringLiteral("Telefon ") + store.telephoneNumber.trimmed());
    return sender;
}

namespace {

constexpr double kSenderHeadTop = 40.0;

// Where a letter paper has its head: the shop's name, address and telephone.
BlockPtr senderHead(const Store &store)
{
    const SenderLines sender = senderLines(store);
    QList<BlockPtr> head{text(sender.name, bold(16))};
    for (const QString &line : sender.details)
        head.append(text(line, regular(9)));
    return column(head);
}

} // namespace

PagePainter letterPaperBackground(const LetterPaper &letterPaper)
{
    // The empty painter tells the caller there is no letter paper, either because drawing is off
    // or because no PDF is stored. jobLetterBackground tests for exactly this.
    if (!letterPaper.draw || !letterPaper.pdf)
        return {};
    return letterPaperPainter(letterPaperImage(*letterPaper.pdf));
}

PagePainter jobLetterBackground(const LetterPaper &letterPaper, const Store &store)
{
    if (PagePainter paper = letterPaperBackground(letterPaper))
        return paper;
    // The head is built once and captured, so the painter no longer depends on the store after
    // this function returns.
    const BlockPtr head = senderHead(store);
    return [head](QPainter &painter, const QRectF &page) {
        const double height = head->height(kContentWidth);
        // The position is relative to the page rectangle, not to the section's margins, because a
        // background covers the whole page.
        head->paint(painter, QRectF(page.left() + kLeftInset, page.top() + kSenderHeadTop, kContentWidth, height));
    };
}

Section singleA4Page(BlockPtr content, PagePainter background)
{
    Section section;
    section.margins = QMarginsF(kSheetMargin, kSheetMargin, kSheetMargin, kFooterZone);
    section.maxPages = 1;
    // Together with the limit of one page, this cuts content that is too tall instead of letting
    // it run on to a second page.
    section.cutOverflow = true;
    section.background = std::move(background);
    section.blocks = {std::move(content)};
    return section;
}

Section wholeA4Sheet(BlockPtr content)
{
    Section section = singleA4Page(std::move(content));
    // Gives the footer zone back to the content; the page limit and the cutting stay as
    // singleA4Page set them.
    section.margins.setBottom(kSheetMargin);
    return section;
}

// Blocks are left for the caller to add. Unlike singleA4Page, this does not ask for overflow to be
// cut.
Section flowingA4(double topMargin, int maxPages, PagePainter background)
{
    Section section;
    section.margins = QMarginsF(kSheetMargin, topMargin, kSheetMargin, kFooterZone);
    section.maxPages = maxPages;
    section.background = std::move(background);
    return section;
}

Section labelPage(const QSizeF &size, BlockPtr content)
{
    Section section;
    section.pageSize = size;
    section.maxPages = 1;
    section.cutOverflow = true;
    // The content is given exactly the page height, so a label's block fills the label from top to
    // bottom.
    section.blocks = {sized(std::move(content), 0, size.height())};
    return section;
}

QString nameLine(const Customer &customer)
{
    QString line;
    if (hasText(customer.anrede))
        line = *customer.anrede + QLatin1Char(' ');
    return line + customer.firstName + QLatin1Char(' ') + customer.lastName;
}

BlockPtr recipientLines(const Customer &customer)
{
    QList<BlockPtr> recipient;
    if (hasText(customer.firm))
        recipient.append(text(*customer.firm, regular()));
    recipient.append(text(nameLine(customer), regular()));
    recipient.append(text(customer.street, regular()));
    recipient.append(text(customer.plz + QLatin1Char(' ') + customer.city, regular()));
    return column(recipient);
}

// The 30 points below belong to the layout only. jobLetterBodyOffset measures recipientLines
// without them, so they do not push the body down.
BlockPtr recipientColumn(const Customer &customer) { return column({recipientLines(customer), gap(30)}); }

// The part stays at its designed top unless the address or the data reach too far down. The
// first-text distances are subtracted because the part's own text starts that far below its top.
// With a designed top of 58, an address ending at 80 and firstText 0, the part starts at 80 +
// kAddressGap or lower. A caller who need not clear one of the two passes 0 as its bottom.
double belowAddress(const BelowLetterHead &part, double addressBottom, double dataBottom)
{
    return std::max({part.designedTop, addressBottom + kAddressGap - part.firstText,
                     dataBottom + kAddressGap - part.firstTextBesideData});
}

// Measured in bold 19 over the full content width, so a title set in another style or width would
// not match.
double titleHeight(const QString &title) { return text(title, bold(19))->height(kContentWidth); }

BlockPtr letterData(const QList<QPair<QString, QString>> &entries)
{
    TextStyle labelStyle = aligned(regular(), Qt::AlignRight);
    labelStyle.wrap = false; // the four blanks always stand between label and value
    // A label stands level with the first line of its value, also when the value takes two lines: both lines end
    // at the same height, as a bottom-aligned row of one line would set them.
    const double labelLine = text(QStringLiteral("X"), regular())->height(90);
    const double valueLine = text(QStringLiteral("X"), bold())->height(130);
    // At most one of the two drops is above zero. With line heights of 12 for the label and 14 for
    // the value, each label moves down by 2 and the values by 0.
    const double labelDrop = std::max(0.0, valueLine - labelLine);
    const double valueDrop = std::max(0.0, labelLine - valueLine);
    QList<BlockPtr> rows;
    for (const auto &[labelText, value] : entries)
        rows.append(row({{column({gap(labelDrop), text(labelText + QStringLiteral("    "), labelStyle)}), 90},
                         {column({gap(valueDrop), text(value, bold())}), 130}}));
    return column(rows);
}

namespace {
// Used both to measure the address and to lay it out; a different width in either place could
// change the line breaks and make the body offset wrong.
constexpr double kAddressWidth = kContentWidth - kLetterDataWidth - kAddressGap;

// Optional entries without text are left out completely, so the block's height varies from job to
// job and has to be measured.
QList<QPair<QString, QString>> jobLetterData(const Job &job, const Customer &customer)
{
    QList<QPair<QString, QString>> info;
    info.append({QStringLiteral("Auftragsnummer:"), job.number});
    if (hasText(job.reference))
        info.append({QStringLiteral("Referenz:"), *job.reference});
    info.append({QStringLiteral("Kundennummer:"), customer.number});
    if (hasText(customer.telephone))
        info.append({QStringLiteral("Telefonnummer:"), *customer.telephone});
    if (hasText(customer.mobile))
        info.append({QStringLiteral("Mobilnummer:"), *customer.mobile});
    info.append({QStringLiteral("Datum:"), formatDate(shopDay(job.createdAt))});
    if (!job.storage.isEmpty())
        info.append({QStringLiteral("Lagerfach:"), job.storage});
    return info;
}

BlockPtr shopLine(const Store &store) { return column({storeNumberLine(store), gap(5)}); }

} // namespace

// Rebuilds the shop line, the address and the data just as jobLetterHead places them and measures
// them. A change to one of these rows in the head must be made here too, or the body may run into
// the address or the data.
double jobLetterBodyOffset(const Store &store, const Job &job, const Customer &customer, const BelowLetterHead &part)
{
    const double top = shopLine(store)->height(kContentWidth);
    return belowAddress(part, top + recipientLines(customer)->height(kAddressWidth),
                        top + letterData(jobLetterData(job, customer))->height(kLetterDataWidth));
}

BlockPtr jobLetterHead(const Store &store, const Job &job, const Customer &customer, BlockPtr below,
                       const BelowLetterHead &part)
{
    // The address takes what the data leave, so a long firm or street wraps instead of running under them.
    const BlockPtr header = column({
        shopLine(store),
        row({{recipientColumn(customer), kAddressWidth},
             {gap(0), Cell::Flex},
             {letterData(jobLetterData(job, customer)), kLetterDataWidth}}),
        gap(70),
        qrCode(QStringLiteral("jb-") + job.id, QrLevel::H, 50, Qt::AlignRight),
    });
    // The body is laid over the header at its own offset, not appended after it. The offset
    // ignores the 70 point gap and the QR code, so the body can start beside the code instead of
    // waiting for its lower edge.
    return stack({{header, 0}, {std::move(below), jobLetterBodyOffset(store, job, customer, part)}});
}

BlockPtr storeNumberLine(const Store &store, bool withSender)
{
    QStringList parts;
    if (withSender) {
        // Parts are tested after trimming, because a missing postcode and city still leave the
        // single blank that joins them.
        for (const QString &part : {store.storeName, store.street, store.plz + QLatin1Char(' ') + store.city})
            if (!part.trimmed().isEmpty())
                parts.append(part.trimmed());
    }
    parts.append(QStringLiteral("Werkstattnummer ") + QString::number(store.storeNumber));
    return text(parts.join(QStringLiteral(" · ")), regular(8));
}

BlockPtr labelValueRow(const QString &labelText, const QString &value, const TextStyle &valueStyle, int maxLines)
{
    // The line limit applies to the value only; the label may wrap freely.
    return labelBeside(text(labelText, regular()), text(value, lines(valueStyle, maxLines)));
}

namespace {
// "Gut" with the notes "Kratzer" gives "Gut (Kratzer)"; without notes the brackets are dropped but
// the blank after the base text stays.
QString withNotes(const QString &base, const QString &notes)
{
    QString out = base + QLatin1Char(' ');
    if (!notes.isEmpty())
        out += QLatin1Char('(') + notes + QLatin1Char(')');
    return out;
}
} // namespace

QString conditionText(const Job &job) { return withNotes(job.condition, job.conditionNotes); }

QString faultText(const Job &job)
{
    QStringList names;
    for (const Error &fault : job.error)
        names.append(fault.name);
    // Two faults "Display" and "Akku" with the notes "Sturz" give "Display, Akku (Sturz)".
    return withNotes(names.join(QStringLiteral(", ")), job.errorNotes);
}

BlockPtr priceBadge(double amount)
{
    // The single automatic cell sizes the green box to the amount; a fixed width would leave it
    // too wide or too narrow.
    return row({{box(text(formatEuro(amount), colored(regular(), Qt::white)),
                     BoxStyle{.fill = kPriceGreen, .radius = 3, .padding = QMarginsF(5, 5, 5, 5)}),
                 Cell::Auto}});
}

BlockPtr checkBox(double size, bool crossed)
{
    return painted(size, size, [crossed](QPainter &painter, const QRectF &rect) {
        painter.setPen(QPen(Qt::black, 0.5));
        painter.setBrush(Qt::NoBrush);
        // Half the pen width of 0.5 is taken off each side, so the outline stays inside the given
        // size instead of straddling its edge.
        painter.drawRect(rect.adjusted(0.25, 0.25, -0.25, -0.25));
        if (crossed) {
            // The round ends of the 0.9 pen reach 0.45 beyond the line, so an inset of 1.2 keeps
            // the cross 0.75 from the edge, clear of the outline that ends at 0.5.
            const QRectF inner = rect.adjusted(1.2, 1.2, -1.2, -1.2);
            painter.setPen(QPen(Qt::black, 0.9, Qt::SolidLine, Qt::RoundCap));
            painter.drawLine(inner.topLeft(), inner.bottomRight());
            painter.drawLine(inner.topRight(), inner.bottomLeft());
        }
    });
}

// The widths must equal those of the rows set beneath, as nothing here ties the two together. The
// grey fill covers the small gap and the rule as well as the titles.
BlockPtr tableHead(const QList<QPair<QString, double>> &headings)
{
    QList<Cell> cells;
    for (const auto &[title, width] : headings)
        cells.append({text(title, bold()), width});
    return box(column({row(cells), gap(2), rule()}), BoxStyle{.fill = kTableHeadGrey});
}

// Missing, empty and undecodable bytes all give a null image, so callers need only test isNull.
QImage pictureOf(const std::optional<QByteArray> &bytes)
{
    if (!bytes || bytes->isEmpty())
        return {};
    return QImage::fromData(*bytes);
}

// The gap and the block lie on top of each other, so the taller one decides the height and a block
// above the minimum is not cut.
BlockPtr atLeast(BlockPtr block, double height) { return stack({{gap(height)}, {std::move(block)}}); }

BlockPtr atMost(BlockPtr block, double width, double height)
{
    // The width must be the one the block is later laid out in, because wrapping decides its
    // height. A block that fits is returned unchanged.
    if (block->height(width) <= height)
        return block;
    // The room can be zero or negative when the neighbouring parts fill the page; the lower bound
    // keeps the height positive even then.
    return sized(stack({{std::move(block)}}, true), 0, std::max(height, 0.001));
}

BlockPtr onePageBody(BlockPtr above, BlockPtr middle, BlockPtr below, double top)
{
    // Both heights must be read before the blocks are moved into the column below. If 500 points
    // lie between top and the footer zone and the outer parts take 200 and 150, the middle gets
    // 150. The top passed in must be where the caller really places the column, or the lower part
    // slips into the footer.
    const double room = kA4.height() - kFooterZone - top - above->height(kContentWidth) - below->height(kContentWidth);
    return column({std::move(above), atMost(std::move(middle), kContentWidth, room), std::move(below)});
}

// Every row built through this helper shares the same two columns, which keeps the values aligned
// from row to row.
BlockPtr labelBeside(BlockPtr labelBlock, BlockPtr value)
{
    return row({{std::move(labelBlock), 140}, {std::move(value), kValueWidth}});
}

QList<BlockPtr> deviceNameRows(const Store &store, const Job &job)
{
    return {labelBeside(text(QStringLiteral("Hersteller:"), bold(12)), text(job.manufacturer, bold(12))),
            labelBeside(text(store.getCustomName(QStringLiteral("Gerät")) + QLatin1Char(':'), bold(12)),
                        text(job.modell, bold(12)))};
}

QList<BlockPtr> repairLimitRow(const Job &job)
{
    const std::optional<double> limit = repairLimit(job.repairCost);
    // An empty list lets callers append the result without a test: with no limit, no row and no
    // blank space appear.
    if (!limit)
        return {};
    return {
        labelBeside(text(QStringLiteral("Reparaturfreigabe bis:"), regular()), text(formatEuro(*limit), regular()))};
}

BlockPtr accessoriesRow(const Job &job)
{
    // The row is printed even without accessories, and a long list is held to one line.
    return labelBeside(text(QStringLiteral("Mitgeliefertes Zubehör:"), regular()),
                       text(job.additions.isEmpty() ? QStringLiteral("Keins") : job.additions, lines(regular(), 1)));
}

// The minimum height covers only the device rows, so condition and fault start at the same level
// whether or not the repair limit row is present, as long as those rows stay within the minimum.
// Taller rows push both down.
BlockPtr deviceAndConditionRows(const Store &store, const Job &job, const QString &serialLabel, double minHeight)
{
    QList<BlockPtr> rows = deviceNameRows(store, job);
    rows << gap(5) << labelBeside(text(serialLabel, regular()), text(job.imei, regular())) << repairLimitRow(job)
         << gap(10) << accessoriesRow(job);
    return column({
        atLeast(column(rows), minHeight),
        gap(5),
        labelValueRow(QStringLiteral("Zustand:"), conditionText(job), regular(), 3),
        gap(5),
        labelValueRow(QStringLiteral("Fehlerbeschreibung:"), faultText(job), regular(), 3),
    });
}

} // namespace corvalind::pdf::parts
