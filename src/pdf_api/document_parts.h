#pragma once

#include "pdf_api/layout/paged_document.h"
#include "pdf_api/pdf_api.h"

#include <QImage>

// Pieces shared by the documents: styles, the A4 page set-ups, the letter paper and the job letter header.
namespace corvalind::pdf::parts {

inline constexpr double kLeftInset = 79.0; // a base indent of 25 pt plus 54 pt
inline constexpr double kRightInset = 54.0;
inline constexpr double kSheetMargin = 0.001;
// The foot of every A4 sheet belongs to the letter paper (its footer lines): no document prints there.
inline constexpr double kFooterZone = 60.0;
// The width between the content insets, where every A4 document sets its text.
inline constexpr double kContentWidth = kA4.width() - 2 * kSheetMargin - kLeftInset - kRightInset;
inline const QMarginsF kContentInsets{kLeftInset, 0.0, kRightInset, 0.0};
inline const QColor kPriceGreen{0x4c, 0xaf, 0x50};
inline const QColor kTableHeadGrey{0xc9, 0xc9, 0xc9};

TextStyle regular(double size = 10.0);
TextStyle bold(double size = 10.0);
// The label faces: Helvetica-metric regular, bold and oblique.
TextStyle label(double size);
TextStyle labelBold(double size);
TextStyle labelOblique(double size);

TextStyle aligned(TextStyle style, Qt::Alignment align);
TextStyle lines(TextStyle style, int maxLines);
TextStyle colored(TextStyle style, const QColor &color);
// The size, from the style's own down to `smallest` in half points, at which `content` takes no more lines than
// the style allows at `width`; `smallest` when even that needs more.
double fittingSize(const QString &content, const TextStyle &style, double width, double smallest);
// The style at its fitting size; where even `smallest` needs more lines than the style allows, at `smallest`
// without the limit: a long text on a label is set smaller or wraps, and is never cut.
TextStyle fitted(const QString &content, TextStyle style, double width, double smallest);

// What names the sender where a letter paper has its head: the shop's name, and below it its address on one
// line ("street · postcode town") and "Telefon …", each only when set. The job letters print it without letter
// paper, the pick-up ticket (a label, never on letter paper) always.
struct SenderLines
{
    QString name;
    QStringList details;
};
SenderLines senderLines(const Store &store);

// The letter paper as the page background, when it is to be drawn; rendered once per document.
PagePainter letterPaperBackground(const LetterPaper &letterPaper);
// The same for the job letters (job sheet, cost estimate, repair history), whose lines name no sender: without
// letter paper the shop's name, address and telephone stand where a letter paper has its head.
PagePainter jobLetterBackground(const LetterPaper &letterPaper, const Store &store);

// A one-page A4 sheet whose layers are placed from the top-left corner of the sheet; what reaches into the
// footer zone is cut.
Section singleA4Page(BlockPtr content, PagePainter background = {});
// A one-page A4 sheet that its content may fill to the foot: a letter paper itself, with its footer.
Section wholeA4Sheet(BlockPtr content);
// A flowing A4 section with the given top margin and page limit.
Section flowingA4(double topMargin, int maxPages, PagePainter background = {});

// A label page without margins; what leaves the label is cut.
Section labelPage(const QSizeF &size, BlockPtr content);

// "Werkstattnummer" and the shop's number in small print, the first line of every letter. `withSender` puts the
// shop's name and address before it, for a sheet without letter paper, where nothing else names the sender.
BlockPtr storeNumberLine(const Store &store, bool withSender = false);
// The customer's address: the firm when set, the name line, street, postcode and town.
BlockPtr recipientLines(const Customer &customer);
// The address with 30 pt of space below it.
BlockPtr recipientColumn(const Customer &customer);
// The letter's data: right-aligned labels followed by four blanks, and their values in bold.
BlockPtr letterData(const QList<QPair<QString, QString>> &entries);
inline constexpr double kLetterDataWidth = 220.0; // 90 pt of labels and 130 pt of values
// Space between the address and the data beside it, and between the address and what follows below.
inline constexpr double kAddressGap = 10.0;
// The width left to text beside a letter's QR code at the right inset (50 pt and 10 pt of space).
inline constexpr double kBesideCode = kContentWidth - 60.0;
// The value column of the device and job rows, ending beside the QR code.
inline constexpr double kValueWidth = kBesideCode - 140.0;
// A part that follows a letter's address and data: where it is designed to start below the top of the letter,
// how far down its first text beside the address stands, and how far down its first text beside the data.
struct BelowLetterHead
{
    double designedTop = 0.0;
    double firstText = 0.0;
    double firstTextBesideData = 0.0;
};
// Where that part starts: as designed, or lower when the address or the data (ending `addressBottom` and
// `dataBottom` below the top of the letter) reach its text.
double belowAddress(const BelowLetterHead &part, double addressBottom, double dataBottom);
// The same below a job letter header.
double jobLetterBodyOffset(const Store &store, const Job &job, const Customer &customer, const BelowLetterHead &part);
// The header of the job sheet, the repair history and the cost estimate, with the part of the document that
// stands beside and below it, placed by `belowAddress`.
BlockPtr jobLetterHead(const Store &store, const Job &job, const Customer &customer, BlockPtr below,
                       const BelowLetterHead &part);
// The height of a document's title line ("Reparaturauftrag", "Rechnung", ...), 19 pt bold.
double titleHeight(const QString &title);
// The device rows of the cost estimate and the repair history: manufacturer, device and serial number (under
// `serialLabel`), the repair limit when one is set, the accessories, in rows at least `minHeight` high, then
// the condition and the fault description.
BlockPtr deviceAndConditionRows(const Store &store, const Job &job, const QString &serialLabel, double minHeight);
// Label and value columns of the device and job rows.
BlockPtr labelValueRow(const QString &label, const QString &value, const TextStyle &valueStyle, int maxLines);
// A label and its value in a row of their own (140 pt and the value column), so a value on two lines keeps the
// next label level with its own value.
BlockPtr labelBeside(BlockPtr label, BlockPtr value);
// The rows of the device rows every job document shares: manufacturer and device; the repair limit when one is
// set (none else); the accessories on one line.
QList<BlockPtr> deviceNameRows(const Store &store, const Job &job);
QList<BlockPtr> repairLimitRow(const Job &job);
BlockPtr accessoriesRow(const Job &job);
// "Zustand:" and "Fehlerbeschreibung:" with their notes in brackets, at most three lines each.
QString conditionText(const Job &job);
QString faultText(const Job &job);
// A price on the green badge.
BlockPtr priceBadge(double amount);
// A check box with a black border, crossed or empty.
BlockPtr checkBox(double size, bool crossed);
// The grey table head with its bold headings, a 2 pt gap and a black rule inside the bar.
BlockPtr tableHead(const QList<QPair<QString, double>> &headings);
// The picture from its bytes; a null image when they are no picture.
QImage pictureOf(const std::optional<QByteArray> &bytes);
// A block at least that tall.
BlockPtr atLeast(BlockPtr block, double height);
// The block as it is when it fits into `height` at `width`, else cut to that height: lines it cuts are left out.
BlockPtr atMost(BlockPtr block, double width, double height);
// The body of a one-page sheet, starting `top` below the top of the sheet: `middle` is cut to what `above` and
// `below` leave it above the footer zone, so those two always stand on the sheet.
BlockPtr onePageBody(BlockPtr above, BlockPtr middle, BlockPtr below, double top);
// The customer's name line: salutation (when set), first and last name.
QString nameLine(const Customer &customer);
bool hasText(const std::optional<QString> &value);

} // namespace corvalind::pdf::parts
