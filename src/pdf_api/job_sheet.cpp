#include "core/utils/number_format.h"
#include "core/utils/text_utils.h"
#include "pdf_api/barcodes.h"
#include "pdf_api/document_files.h"
#include "pdf_api/document_parts.h"
#include "pdf_api/formats.h"
#include "repositories/common/money_sums.h"

namespace corvalind::pdf {

using namespace parts;

namespace {

const QString kTitle = QStringLiteral("Reparaturauftrag");

bool isBusiness(const Customer &customer) { return customer.code && !customer.code->trimmed().isEmpty(); }

double expectedPrice(const JobSheetInput &input)
{
    return expectedJobPrice(input.job.jobSum, input.device, input.job.error, isBusiness(input.customer));
}

BlockPtr deviceBlock(const JobSheetInput &input)
{
    const Job &job = input.job;
    QList<BlockPtr> rows = deviceNameRows(input.store, job);
    const BlockPtr serialLabel = text(
        input.store.showIMEI ? QStringLiteral("IMEI / SN:") : QStringLiteral("Seriennummer:"), regular());
    // An empty serial or one Code 128 cannot encode leaves the space of the bar code empty.
    const BlockPtr serial = column({text(job.imei.isEmpty() ? QStringLiteral("unbekannt") : job.imei, regular()),
                                    code128(job.imei, 130, 10), gap(5)});
    rows << gap(5) << labelBeside(column({serialLabel, gap(15)}), serial) << repairLimitRow(job);
    if (const double price = expectedPrice(input); price != 0.0)
        rows << labelBeside(column({gap(10), text(QStringLiteral("Voraussichtlicher Preis:"), regular()), gap(5)}),
                            column({gap(5), priceBadge(price)}));
    rows << gap(10) << accessoriesRow(job);
    return column(rows);
}

BlockPtr signaturePart(const QString &caption, const QImage &signature)
{
    QList<Cell> cells{{text(caption, regular(12)), Cell::Auto}};
    if (!signature.isNull())
        cells << Cell{gap(0), 10} << Cell{image(signature, 40, 100), 100};
    return row(cells, RowAlign::Center);
}

// The body down to the shop's notices.
BlockPtr jobPart(const JobSheetInput &input)
{
    const Job &job = input.job;
    QList<BlockPtr> blocks{text(kTitle, bold(19)), gap(20), deviceBlock(input)};
    if (input.loaner)
        blocks << gap(5)
               << labelValueRow(QStringLiteral("Leihgerät:"),
                                input.loaner->name + QStringLiteral(" - ") + input.loaner->imei, bold(), 3);
    blocks << gap(5) << labelValueRow(QStringLiteral("Zustand:"), conditionText(job), regular(), 3);
    blocks << gap(5) << labelValueRow(QStringLiteral("Fehlerbeschreibung:"), faultText(job), regular(), 3);
    return column(blocks);
}

// The notices that apply to the job under their heading; without any (a new shop has none), no heading either.
BlockPtr notices(const JobSheetInput &input)
{
    QList<BlockPtr> blocks;
    for (const StoreNotice &notice :
         processNotices(input.store.storeNotices.value_or(QList<StoreNotice>()), input.job.deviceID, input.job.error))
        blocks << text(notice.message, regular(6)) << gap(5);
    if (!blocks.isEmpty())
        blocks.prepend(text(QStringLiteral("Hinweis"), bold(6)));
    return column({gap(40), column(blocks)});
}

BlockPtr signatures(const JobSheetInput &input)
{
    const QString deviceName = input.store.getCustomName(QStringLiteral("Gerät"));
    return row({{signaturePart(QStringLiteral("Auftrag erteilt:"), pictureOf(input.createdImageBytes)), 220},
                {signaturePart(deviceName + QStringLiteral(" zurückerhalten:"), pictureOf(input.finishedImageBytes)),
                 Cell::Flex}},
               RowAlign::Center);
}

// The sheet has one page: notices that do not fit above the signatures are cut, so the signatures always stand
// on it, above the letter paper's footer.
BlockPtr body(const JobSheetInput &input, double top)
{
    return onePageBody(jobPart(input), notices(input), column({gap(30), signatures(input)}), top);
}

} // namespace

PagedDocument PDFApi::buildJobSheet(const JobSheetInput &input)
{
    constexpr double kHeaderTop = 172;
    // The body 262 pt below the top of the sheet; beside the data only its title, which the device rows follow
    // after 20 pt.
    const BelowLetterHead part{.designedTop = 90, .firstText = 0, .firstTextBesideData = titleHeight(kTitle) + 20};
    const double bodyTop = kHeaderTop + jobLetterBodyOffset(input.store, input.job, input.customer, part);
    const BlockPtr page = stack({
        {jobLetterHead(input.store, input.job, input.customer, body(input, bodyTop), part), kHeaderTop, kContentInsets},
    });
    PagedDocument document;
    document.addSection(singleA4Page(page, jobLetterBackground(input.letterPaper, input.store)));
    return document;
}

QString PDFApi::generateJobPdf(const JobSheetInput &input)
{
    return saveDocument(QStringLiteral("Auftrag_") + input.job.number + QStringLiteral(".pdf"), buildJobSheet(input));
}

} // namespace corvalind::pdf
