/*
 * Lays out a job's repair history as an A4 letter and saves it as a PDF. buildHistorie() makes a
 * single flowing section: the letter head, which carries the title, the device data and the table
 * head from jobPart(), then a block from entryBlock() for each entry that printedEntries() lets
 * through. generateHistoriePdf() passes that document on under a name made from the job number.
 * The table head and the rows are built apart and line up because both use the widths 80, 120 and
 * kMessageWidth, so a width has to change in both places.
 */
#include "core/utils/number_format.h"
#include "pdf_api/document_files.h"
#include "pdf_api/document_parts.h"
#include "pdf_api/formats.h"

#include <algorithm>

namespace corvalind::pdf {

using namespace parts;

namespace {

const QString kTitle = QStringLiteral("Reparaturverlauf");

// The message takes the rest of the content width after date and worker (80 and 120 pt).
constexpr double kMessageWidth = kContentWidth - 200;

QList<JobHistorie> printedEntries(const Job &job)
{
    // A job without a history gives an empty list, and the letter then ends after the table head.
    QList<JobHistorie> entries;
    for (const JobHistorie &entry : job.historie.value_or(QList<JobHistorie>()))
        if (entry.isPublic)
            entries.append(entry);
    // Sorted oldest first; being stable, the sort leaves entries with the same time in their
    // stored order.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const JobHistorie &a, const JobHistorie &b) { return a.datum < b.datum; });
    return entries;
}

BlockPtr jobPart(const HistoryInput &input)
{
    const Job &job = input.job;
    const double blockHeight = job.repairCost.isEmpty() ? 80 : 100;
    return column({
        text(kTitle, bold(19)),
        gap(20),
        deviceAndConditionRows(input.store, job,
                               input.store.showIMEI ? QStringLiteral("IMEI / Sn:") : QStringLiteral("Seriennummer:"),
                               blockHeight),
        gap(20),
        tableHead({{QStringLiteral("Datum"), 80},
                   {QStringLiteral("Mitarbeiter"), 120},
                   {QStringLiteral("Beschreibung"), kMessageWidth}}),
    });
}

BlockPtr entryBlock(const JobHistorie &entry, const QHash<QString, QByteArray> &images)
{
    QList<BlockPtr> blocks{
        row({{text(formatDate(shopDay(entry.datum)), regular()), 80},
             {text(entry.worker, regular()), 120},
             {text(entry.message, regular()), kMessageWidth}}),
        gap(2),
    };
    if (!images.isEmpty()) {
        if (!entry.imageIDs.isEmpty())
            blocks.append(gap(10));
        // An id without bytes in the hash is skipped, so a picture that could not be supplied does
        // not stop the letter.
        for (const QString &id : entry.imageIDs) {
            const auto found = images.constFind(id);
            if (found == images.constEnd())
                continue;
            blocks << image(QImage::fromData(*found), 200) << gap(10);
        }
    }
    blocks.append(rule());
    // A column, so an entry with several pictures can be broken between them at a page end.
    return padded(column(blocks), kContentInsets);
}

} // namespace

PagedDocument PDFApi::buildHistorie(const HistoryInput &input)
{
    Section section = flowingA4(170, 20, jobLetterBackground(input.letterPaper, input.store));
    // The 20 added to the title height is the gap that jobPart() puts under the title; the two
    // belong together.
    section.blocks.append(
        padded(jobLetterHead(input.store, input.job, input.customer, jobPart(input),
                             {.designedTop = 97, .firstText = 0, .firstTextBesideData = titleHeight(kTitle) + 20}),
               kContentInsets));
    for (const JobHistorie &entry : printedEntries(input.job))
        section.blocks.append(entryBlock(entry, input.images));
    PagedDocument document;
    document.addSection(std::move(section));
    return document;
}

QString PDFApi::generateHistoriePdf(const HistoryInput &input)
{
    return saveDocument(QStringLiteral("Historie_") + input.job.number + QStringLiteral(".pdf"), buildHistorie(input));
}

} // namespace corvalind::pdf
