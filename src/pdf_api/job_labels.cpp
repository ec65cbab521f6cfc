#include "core/utils/number_format.h"
#include "pdf_api/barcodes.h"
#include "pdf_api/document_parts.h"
#include "pdf_api/formats.h"
#include "pdf_api/print_sink.h"

namespace corvalind::pdf {

using namespace parts;

namespace {

const QMarginsF kLabelInset(5, 5, 5, 5);

QString creationDay(const Job &job) { return formatDate(shopDay(job.createdAt)); }

// Job number, the customer's names or firm and the storage place, right-aligned.
BlockPtr rightBlock(const Job &job, const Customer &customer)
{
    const Qt::Alignment right = Qt::AlignRight;
    const bool hasFirm = hasText(customer.firm);
    QList<BlockPtr> blocks{text(job.number, aligned(labelBold(17.5), right)), gap(hasFirm ? 8 : 1.3)};
    if (hasFirm) {
        blocks.append(text(*customer.firm, aligned(label(8), right)));
    } else {
        if (!customer.firstName.isEmpty())
            blocks.append(text(customer.firstName, aligned(label(8), right)));
        if (!customer.lastName.isEmpty())
            blocks.append(text(customer.lastName, aligned(label(8), right)));
    }
    blocks << gap(hasFirm ? 5 : 1) << text(job.storage, aligned(labelBold(15), right));
    return column(blocks);
}

QString phoneLine(const Customer &customer)
{
    if (hasText(customer.mobile))
        return *customer.mobile;
    if (hasText(customer.telephone))
        return *customer.telephone;
    return QStringLiteral("Keine Telefonnummer");
}

BlockPtr jobLabel(const JobLabelInput &input)
{
    const Job &job = input.job;
    const QString jobCode = QStringLiteral("jb-") + job.id;
    if (input.store.etikettStyle == 1) {
        const BlockPtr left = column({
            text(creationDay(job), labelBold(8)),
            text(phoneLine(input.customer), label(7)),
            text(hasText(input.customer.email) ? *input.customer.email : QStringLiteral("Keine Email-Adresse"),
                 label(7)),
            gap(5),
            qrCode(jobCode, QrLevel::L, 30),
        });
        const BlockPtr device = column({text(job.modell, aligned(label(5), Qt::AlignHCenter)),
                                        text(job.imei, aligned(label(5), Qt::AlignHCenter))});
        return padded(
            stack({{left}, {sized(rightBlock(job, input.customer), 100, 0, Qt::AlignRight)}, {device, 50}}, true),
            kLabelInset);
    }
    const BlockPtr left = column({text(creationDay(job), labelBold(8)), gap(3), qrCode(jobCode, QrLevel::L, 30)});
    const BlockPtr device = column({text(job.modell, label(7)), text(job.imei, label(7))});
    return padded(stack({{left}, {rightBlock(job, input.customer)}, {device, 45}}, true), kLabelInset);
}

BlockPtr pickUpTicket(const JobLabelInput &input)
{
    const Job &job = input.job;
    const BlockPtr labels = column(
        {gap(2.7), text(QStringLiteral("Auftrag:"), label(8)), gap(2.7), text(QStringLiteral("Datum:"), label(8))});
    const BlockPtr values = column({text(job.number, labelBold(12)), text(creationDay(job), labelBold(8))});
    QList<BlockPtr> place;
    if (input.branch)
        place.append(text(QStringLiteral("Filiale: ") + QString::number(input.branch->number), label(6)));
    const QString street = input.branch ? input.branch->street : input.store.street;
    const QString plz = input.branch ? input.branch->plz : input.store.plz;
    const QString city = input.branch ? input.branch->city : input.store.city;
    place.append(text(street + QLatin1Char(' ') + plz + QLatin1Char(' ') + city, label(6)));

    const BlockPtr middle = column({
        text(QStringLiteral("Reparatur Abholschein"), aligned(labelBold(12), Qt::AlignHCenter)),
        gap(6),
        row({{labels, Cell::Auto}, {gap(0), 3}, {values, Cell::Auto}}, RowAlign::Center, Qt::AlignHCenter),
        gap(1),
        text(QStringLiteral("Werkstatt: ") + QString::number(input.store.storeNumber),
             aligned(label(7), Qt::AlignHCenter)),
        row({{gap(0), 5}, {column(place), Cell::Auto}}, RowAlign::Top, Qt::AlignHCenter),
    });
    QString frontend = input.customerFrontendAddress;
    if (frontend.endsWith(QLatin1Char('/')))
        frontend.chop(1);
    const double contentHeight = kLabel.height() - 4;
    const double codeTop = (contentHeight - 25) / 2.0;
    return padded(stack({{middle},
                         {qrCode(QStringLiteral("jb-") + job.id, QrLevel::L, 25), codeTop, QMarginsF(5, 0, 0, 0)},
                         {qrCode(frontend, QrLevel::L, 25, Qt::AlignRight), codeTop, QMarginsF(0, 0, 5, 0)}},
                        true),
                  QMarginsF(2, 2, 2, 2));
}

} // namespace

PagedDocument PDFApi::buildJobLabels(const JobLabelInput &input)
{
    PagedDocument document;
    const int labels = input.withPickUpTicket ? 3 : 1;
    for (int i = 0; i < labels; ++i)
        document.addSection(labelPage(kLabel, jobLabel(input)));
    if (input.withPickUpTicket)
        document.addSection(labelPage(kLabel, pickUpTicket(input)));
    return document;
}

void PDFApi::generateJobLabelPdf(const JobLabelInput &input, PrintSink &printer)
{
    const PagedDocument document = buildJobLabels(input);
    printer.print(document);
}

} // namespace corvalind::pdf
