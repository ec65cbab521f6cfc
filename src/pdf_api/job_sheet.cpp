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

bool isBusiness(const Customer &customer) { return customer.code && !customer.code->trimmed().isEmpty(); }

double expectedPrice(const JobSheetInput &input)
{
    return expectedJobPrice(input.job.jobSum, input.device, input.job.error, isBusiness(input.customer));
}

BlockPtr deviceBlock(const JobSheetInput &input)
{
    const Job &job = input.job;
    const QString deviceName = input.store.getCustomName(QStringLiteral("Gerät"));
    QList<BlockPtr> labels{
        text(QStringLiteral("Hersteller:"), bold(12)),
        text(deviceName + QLatin1Char(':'), bold(12)),
        gap(5),
        text(input.store.showIMEI ? QStringLiteral("IMEI / SN:") : QStringLiteral("Seriennummer:"), regular()),
        gap(15),
    };
    QList<BlockPtr> values{
        text(job.manufacturer, bold(12)),
        text(job.modell, bold(12)),
        gap(5),
        text(job.imei.isEmpty() ? QStringLiteral("unbekannt") : job.imei, regular()),
        // An empty serial or one Code 128 cannot encode leaves the space of the bar code empty.
        code128(job.imei, 130, 10),
        gap(5),
    };
    if (const std::optional<double> limit = repairLimit(job.repairCost)) {
        labels.append(text(QStringLiteral("Reparaturfreigabe bis:"), regular()));
        values.append(text(formatEuro(*limit), regular()));
    }
    if (const double price = expectedPrice(input); price != 0.0) {
        labels << gap(10) << text(QStringLiteral("Voraussichtlicher Preis:"), regular()) << gap(5);
        values << gap(5) << priceBadge(price);
    }
    labels << gap(10) << text(QStringLiteral("Mitgeliefertes Zubehör:"), regular());
    values << gap(10) << text(job.additions.isEmpty() ? QStringLiteral("Keins") : job.additions, lines(regular(), 1));
    return row({{column(labels), 140}, {column(values), 350}}, RowAlign::Center);
}

BlockPtr signaturePart(const QString &caption, const QImage &signature)
{
    QList<Cell> cells{{text(caption, regular(12)), Cell::Auto}};
    if (!signature.isNull())
        cells << Cell{gap(0), 10} << Cell{image(signature, 40, 100), 100};
    return row(cells, RowAlign::Center);
}

BlockPtr body(const JobSheetInput &input)
{
    const Job &job = input.job;
    const Store &store = input.store;
    QList<BlockPtr> blocks{text(QStringLiteral("Reparaturauftrag"), bold(19)), gap(20), deviceBlock(input)};
    if (input.loaner)
        blocks << gap(5)
               << labelValueRow(QStringLiteral("Leihgerät:"),
                                input.loaner->name + QStringLiteral(" - ") + input.loaner->imei, bold(), 3);
    blocks << gap(5) << labelValueRow(QStringLiteral("Zustand:"), conditionText(job), regular(), 3);
    blocks << gap(5) << labelValueRow(QStringLiteral("Fehlerbeschreibung:"), faultText(job), regular(), 3);
    blocks << gap(40) << text(QStringLiteral("Hinweis"), bold(6));
    for (const StoreNotice &notice :
         processNotices(store.storeNotices.value_or(QList<StoreNotice>()), job.deviceID, job.error))
        blocks << text(notice.message, regular(6)) << gap(5);
    blocks << gap(30);
    const QString deviceName = store.getCustomName(QStringLiteral("Gerät"));
    blocks << row({{signaturePart(QStringLiteral("Auftrag erteilt:"), pictureOf(input.createdImageBytes)), 220},
                   {signaturePart(deviceName + QStringLiteral(" zurückerhalten:"), pictureOf(input.finishedImageBytes)),
                    Cell::Flex}},
                  RowAlign::Center);
    return column(blocks);
}

} // namespace

PagedDocument PDFApi::buildJobSheet(const JobSheetInput &input)
{
    const BlockPtr page = stack({
        {jobLetterHeader(input.store, input.job, input.customer), 172, kContentInsets},
        {body(input), 262, kContentInsets},
    });
    PagedDocument document;
    document.addSection(singleA4Page(page, letterPaperBackground(input.letterPaper)));
    return document;
}

QString PDFApi::generateJobPdf(const JobSheetInput &input)
{
    return saveDocument(QStringLiteral("Auftrag_") + input.job.number + QStringLiteral(".pdf"), buildJobSheet(input));
}

} // namespace corvalind::pdf
