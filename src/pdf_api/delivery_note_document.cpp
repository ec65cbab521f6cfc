#include "core/utils/clock.h"
#include "core/utils/number_format.h"
#include "pdf_api/barcodes.h"
#include "pdf_api/document_files.h"
#include "pdf_api/document_parts.h"

namespace corvalind::pdf {

using namespace parts;

namespace {

QString userName(const MyUser &user) { return user.firstName + QLatin1Char(' ') + user.lastName; }

QString repairerPages(const DeliveryNoteInput &input)
{
    return input.webAppAddress + QStringLiteral("/frontend/worker/store/") + QString::number(input.store.storeNumber);
}

BlockPtr header(const DeliveryNoteInput &input)
{
    const DeliveryTarget &target = input.deliveryNote.target;
    QList<BlockPtr> address;
    if (!target.firm.isEmpty())
        address.append(text(target.firm, regular()));
    if (hasText(target.partner))
        address.append(text(*target.partner, regular()));
    address << text(target.street, regular()) << text(target.plzCity, regular()) << gap(30);

    const BlockPtr labels = column({
        text(QStringLiteral("Lieferdatum:  "), aligned(regular(), Qt::AlignRight)),
        text(QStringLiteral("Auftragsnummer:  "), aligned(regular(), Qt::AlignRight)),
        text(QStringLiteral("Ansprechpartner:  "), aligned(regular(), Qt::AlignRight)),
    });
    const BlockPtr values = column({
        text(formatDate(Clock::today()), bold()),
        text(input.job.number, bold()),
        text(userName(input.user), bold()),
    });
    return column({
        storeNumberLine(input.store),
        gap(5),
        row({{column(address), 250}, {gap(0), Cell::Flex}, {labels, Cell::Auto}, {values, Cell::Auto}}),
    });
}

BlockPtr position(const DeliveryNoteInput &input)
{
    const Job &job = input.job;
    QStringList faults;
    for (const Error &fault : job.error)
        faults.append(fault.name);
    QList<BlockPtr> lines{
        text(job.manufacturer + QLatin1Char(' ') + job.modell, regular()),
        text((input.store.showIMEI ? QStringLiteral("IMEI / SN:") : QStringLiteral("Seriennummer:")) +
                 QLatin1Char(' ') + job.imei,
             regular()),
        text(faults.join(QStringLiteral(", ")), regular()),
    };
    if (!job.errorNotes.isEmpty())
        lines.append(text(QStringLiteral("Fehlerergänzung: ") + job.errorNotes, regular()));
    return column({
        row({{text(QStringLiteral("10"), regular()), 50},
             {column(lines), 360},
             {text(QStringLiteral("1 St."), regular()), 50}}),
        gap(5),
        rule(),
    });
}

BlockPtr body(const DeliveryNoteInput &input)
{
    const std::optional<QString> &partner = input.deliveryNote.target.partner;
    const QString salutation = QStringLiteral("Sehr verehrte") +
        (hasText(partner) ? QStringLiteral("/r ") + *partner : QStringLiteral(" Damen und Herren")) +
        QStringLiteral(",\nWir liefern ihnen heute die folgenden Positionen zur ") + input.deliveryNote.goal +
        QLatin1Char(':');
    QList<BlockPtr> blocks{
        text(QStringLiteral("Lieferung"), bold(19)),
        gap(20),
        text(salutation, regular()),
        gap(20),
        tableHead({{QStringLiteral("Pos"), 50}, {QStringLiteral("Bezeichnung"), 360}, {QStringLiteral("Menge"), 50}}),
        gap(5),
        position(input),
    };
    if (!input.freeText.isEmpty())
        blocks << gap(20) << text(input.freeText, regular());
    blocks << gap(20)
           << text(QStringLiteral("Bitte vermerken Sie den aktuellen Status und Ihre Aktionen am Gegenstand der "
                                  "Lieferung auf der Seite \"") +
                       repairerPages(input) + QStringLiteral("\". Alternativ können Sie auch den QR-Code scannen."),
                   regular())
           << gap(30) << text(QStringLiteral("Mit freundlichen Grüßen\n") + userName(input.user), regular());
    return column(blocks);
}

BlockPtr accessColumn(const DeliveryNoteInput &input)
{
    const QString page = repairerPages(input) + QLatin1Char('/') + input.job.number + QLatin1Char('/') + input.pin;
    return column({
        padded(qrCode(page, QrLevel::H, 60, Qt::AlignRight), QMarginsF(0, 0, 54, 0)),
        padded(text(QStringLiteral("Pin: ") + input.pin, aligned(regular(), Qt::AlignRight)), QMarginsF(0, 0, 57, 0)),
    });
}

} // namespace

PagedDocument PDFApi::buildDeliveryNote(const DeliveryNoteInput &input)
{
    const BlockPtr page = stack({
        {header(input), 172, kContentInsets},
        {body(input), 262, kContentInsets},
        {accessColumn(input), 230},
    });
    PagedDocument document;
    document.addSection(singleA4Page(page));
    return document;
}

QString PDFApi::generateDeliveryNote(const DeliveryNoteInput &input)
{
    return saveDocument(QStringLiteral("Lieferschein_") + input.job.number + QLatin1Char('_') + input.job.imei +
                            QStringLiteral(".pdf"),
                        buildDeliveryNote(input));
}

} // namespace corvalind::pdf
