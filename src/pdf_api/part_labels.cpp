/*
 * Builds the small labels for maintenance dates and for single spare parts, and saves them as PDF
 * files. Each label is composed from nested columns, rows and stacks with fixed point sizes and
 * becomes a section of its own, hence a page of its own. The generate methods call the matching
 * build method and pass its document to saveDocument under a name taken from the input.
 */
#include "core/utils/number_format.h"
#include "pdf_api/barcodes.h"
#include "pdf_api/document_files.h"
#include "pdf_api/document_parts.h"

#include <stdexcept>

namespace corvalind::pdf {

using namespace parts;

namespace {

constexpr double kMaintenanceCodeColumn = 28; // the QR code (25 pt) and the space after it
// The row in partLabel adds up to 5 + 25 + 10 + 95 = 135 points, within the 140 left by the
// label's 2-point padding on both sides. Widening one column means checking this sum.
constexpr double kDataWidth = 95; // a piece's texts beside its QR code

// Names the first device only: one device gives "maker model", several give "maker model, ...",
// and none gives an empty text.
QString devicesLine(const QList<Device> &devices)
{
    if (devices.isEmpty())
        return {};
    QString line = devices.first().manufacturer + QLatin1Char(' ') + devices.first().modell;
    if (devices.size() > 1)
        line += QStringLiteral(", ...");
    return line;
}

BlockPtr partLabel(const PartLabelWrapper &item)
{
    const IndividualPart &piece = item.individualPart;
    const BlockPtr code = column({
        qrCode(piece.shortCode, QrLevel::L, 25, Qt::AlignHCenter),
        gap(2),
        text(item.part.storage, aligned(label(8), Qt::AlignHCenter)),
    });
    // A piece without delivery date says so instead of showing an invented date.
    const QString delivered = piece.deliveredOn ? formatDate(*piece.deliveredOn) : QStringLiteral("-");
    // The article number, the name and the supplier are what the clerk compares with the shelf and the delivery
    // note: set smaller, and wrapped at the smallest size, rather than cut.
    const QString supplier = piece.supplier + QStringLiteral(" - ") + piece.deliveryNoteNumber;
    // The width passed to fitted must be the width of the column in the row below, otherwise the
    // size is chosen for a different line length; both use kDataWidth.
    const BlockPtr data = column({
        text(item.part.partNumber, fitted(item.part.partNumber, lines(labelBold(10), 2), kDataWidth, 6)),
        text(item.part.name, fitted(item.part.name, lines(label(7), 2), kDataWidth, 5)),
        text(devicesLine(item.devices), lines(labelOblique(7), 1)),
        text(supplier, fitted(supplier, lines(labelOblique(7), 1), kDataWidth, 4.5)),
        text(QStringLiteral("Geliefert: ") + delivered, lines(labelOblique(7), 1)),
        text(QStringLiteral("ID: ") + piece.shortCode, lines(labelOblique(7), 1)),
    });
    const BlockPtr content = row({{gap(0), 5}, {code, 25}, {gap(0), 10}, {data, kDataWidth}}, RowAlign::Center);
    // Centres the content by hand: 72 - 4 leaves 68 points, so content 50 high starts 9 down.
    // Content taller than 68 would give a negative offset, which max turns into 0 so that it
    // starts at the top. The 4 is the padding of 2 on each side and must change with it.
    const double contentHeight = kLabel.height() - 4;
    return padded(stack({{content, std::max(0.0, (contentHeight - content->height(kLabel.width() - 4)) / 2.0)}}, true),
                  QMarginsF(2, 2, 2, 2));
}

} // namespace

PagedDocument PDFApi::buildMaintenanceLabel(const MaintenanceLabelInput &input)
{
    const Maintenance &maintenance = input.maintenance;
    const BlockPtr left = column({
        text(QStringLiteral("Letzte Wartung:"), label(5)),
        text(formatDate(maintenance.lastMaintenance), labelBold(8)),
        text(QStringLiteral("Nächste Wartung:"), label(5)),
        text(formatDate(maintenance.nextMaintenance), labelBold(8)),
        gap(5),
        qrCode(QStringLiteral("wt-") + maintenance.id, QrLevel::L, 25),
    });
    const BlockPtr right = column({text(input.customer.number, aligned(labelBold(15), Qt::AlignRight)),
                                   text(QStringLiteral("Kunden\nNummer"), aligned(label(8), Qt::AlignRight))});
    // Centred in the room beside the QR code, one line each.
    const BlockPtr device = padded(
        column({text(input.device.manufacturer, aligned(lines(label(6), 1), Qt::AlignHCenter)),
                text(input.device.modell, aligned(lines(label(7), 1), Qt::AlignHCenter))}),
        QMarginsF(kMaintenanceCodeColumn, 0, 0, 0));
    PagedDocument document;
    // The three blocks overlap in one stack, and the device texts are kept clear of the QR code by
    // their left padding. With the padding of 5 they start 50 points from the top and, on a label
    // 144 wide, have 144 - 10 - 28 = 106 points of width. These offsets stay fixed while the label
    // size comes from the input, so another size needs them checked.
    document.addSection(labelPage(QSizeF(input.width, input.height),
                                  padded(stack({{left}, {right}, {device, 45}}, true), QMarginsF(5, 5, 5, 5))));
    return document;
}

QString PDFApi::generateMaintenanceLabel(const MaintenanceLabelInput &input)
{
    return saveDocument(QStringLiteral("Wartung_") + input.customer.number + QStringLiteral(".pdf"),
                        buildMaintenanceLabel(input));
}

PagedDocument PDFApi::buildPartLabels(const QList<PartLabelWrapper> &items)
{
    if (items.isEmpty())
        throw std::runtime_error("Es wurde kein Teil für die Etiketten ausgewählt.");
    PagedDocument document;
    // One section per entry in list order; a piece listed twice gets two labels.
    for (const PartLabelWrapper &item : items)
        document.addSection(labelPage(kLabel, partLabel(item)));
    return document;
}

QString PDFApi::generatePartLabelPdf(const QList<PartLabelWrapper> &items)
{
    // Must come before the file name is built: it throws for an empty list, so items.first() below
    // is reached only with at least one entry.
    const PagedDocument document = buildPartLabels(items);
    return saveDocument(
        QStringLiteral("Teileetiketten_") + items.first().individualPart.shortCode + QStringLiteral(".pdf"), document);
}

} // namespace corvalind::pdf
