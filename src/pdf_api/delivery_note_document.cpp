#include "core/utils/clock.h"
#include "core/utils/number_format.h"
#include "pdf_api/barcodes.h"
#include "pdf_api/document_files.h"
#include "pdf_api/document_parts.h"

#include <algorithm>

namespace corvalind::pdf {

using namespace parts;

namespace {

constexpr double kDataLabelWidth = 95;
constexpr double kDataValueWidth = 130;

QString userName(const MyUser &user) { return user.firstName + QLatin1Char(' ') + user.lastName; }

QString repairerPages(const DeliveryNoteInput &input)
{
    return input.webAppAddress + QStringLiteral("/frontend/worker/store/") + QString::number(input.store.storeNumber);
}

// Without the web program's address a code would lead nowhere: the note then names the page and the PIN only.
QString request(const DeliveryNoteInput &input)
{
    const QString ask = QStringLiteral("Bitte vermerken Sie den aktuellen Status und Ihre Aktionen am Gegenstand der "
                                       "Lieferung auf ");
    if (input.webAppAddress.isEmpty())
        return ask + QStringLiteral("unserer Seite für Fremdwerkstätten (Werkstatt ") +
            QString::number(input.store.storeNumber) + QStringLiteral(", Auftrag ") + input.job.number +
            QStringLiteral("); ihre Adresse nennen wir Ihnen gern.");
    return ask + QStringLiteral("der Seite \"") + repairerPages(input) +
        QStringLiteral("\". Alternativ können Sie auch den QR-Code scannen.");
}

// The address of the outside workshop and the note's data beside it, measured, so that the parts below start
// under what they reach.
struct Header
{
    BlockPtr block;
    double addressBottom = 0.0; // below the header's top
    double dataBottom = 0.0;
};

BlockPtr dataRow(const QString &labelText, const QString &value)
{
    TextStyle labelStyle = aligned(regular(), Qt::AlignRight);
    labelStyle.wrap = false; // a wider label grows into the space before it
    return row({{text(labelText, labelStyle), kDataLabelWidth}, {text(value, bold()), kDataValueWidth}});
}

Header header(const DeliveryNoteInput &input)
{
    const DeliveryTarget &target = input.deliveryNote.target;
    QList<BlockPtr> lines;
    if (!target.firm.isEmpty())
        lines.append(text(target.firm, regular()));
    if (hasText(target.partner))
        lines.append(text(*target.partner, regular()));
    lines << text(target.street, regular()) << text(target.plzCity, regular());
    const BlockPtr address = column(lines);
    // One row per label and value, so a value on two lines keeps the next label level with its own value.
    const BlockPtr data = column({
        dataRow(QStringLiteral("Lieferdatum:  "), formatDate(Clock::today())),
        dataRow(QStringLiteral("Auftragsnummer:  "), input.job.number),
        dataRow(QStringLiteral("Ansprechpartner:  "), userName(input.user)),
    });
    constexpr double kAddressWidth = kContentWidth - kAddressGap - kDataLabelWidth - kDataValueWidth;
    const BlockPtr shopLine = column({storeNumberLine(input.store), gap(5)});
    const double top = shopLine->height(kContentWidth);
    return Header{
        column({shopLine,
                row({{column({address, gap(30)}), kAddressWidth},
                     {gap(0), Cell::Flex},
                     {data, kDataLabelWidth + kDataValueWidth}})}),
        top + address->height(kAddressWidth),
        top + data->height(kDataLabelWidth + kDataValueWidth),
    };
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

// The note has one page: a free text too long for it is cut, so the request to the outside workshop and the
// greeting always stand on it, above the foot of the sheet.
BlockPtr body(const DeliveryNoteInput &input, double top)
{
    const std::optional<QString> &partner = input.deliveryNote.target.partner;
    // The contact is typed freely, with or without "Herr" or "Frau": only a greeting that reads right either way.
    const QString salutation = (hasText(partner) ? QStringLiteral("Guten Tag ") + *partner
                                                 : QStringLiteral("Sehr geehrte Damen und Herren")) +
        QStringLiteral(",\nwir liefern Ihnen heute die folgenden Positionen zur ") + input.deliveryNote.goal +
        QLatin1Char(':');
    const BlockPtr above = column({
        text(QStringLiteral("Lieferung"), bold(19)),
        gap(20),
        text(salutation, regular()),
        gap(20),
        tableHead({{QStringLiteral("Pos"), 50}, {QStringLiteral("Bezeichnung"), 360}, {QStringLiteral("Menge"), 50}}),
        gap(5),
        position(input),
    });
    const BlockPtr below = column({
        gap(20),
        text(request(input), regular()),
        gap(30),
        text(QStringLiteral("Mit freundlichen Grüßen\n") + userName(input.user), regular()),
    });
    const BlockPtr freeText = input.freeText.isEmpty() ? gap(0) : column({gap(20), text(input.freeText, regular())});
    return onePageBody(above, freeText, below, top);
}

BlockPtr accessColumn(const DeliveryNoteInput &input)
{
    const BlockPtr pin = padded(text(QStringLiteral("Pin: ") + input.pin, aligned(regular(), Qt::AlignRight)),
                                QMarginsF(0, 0, 57, 0));
    if (input.webAppAddress.isEmpty())
        return pin;
    const QString page = repairerPages(input) + QLatin1Char('/') + input.job.number + QLatin1Char('/') + input.pin;
    return column({padded(qrCode(page, QrLevel::H, 60, Qt::AlignRight), QMarginsF(0, 0, 54, 0)), pin});
}

} // namespace

PagedDocument PDFApi::buildDeliveryNote(const DeliveryNoteInput &input)
{
    constexpr double kHeaderTop = 172;
    constexpr double kPinBesideTitle = 32; // the title and its space reach the height of the PIN beside them
    const Header head = header(input);
    // The QR code stands under the data at the right, the body under the address; the body's first full-width
    // line comes after the PIN.
    const double accessTop = kHeaderTop +
        belowAddress({.designedTop = 230 - kHeaderTop, .firstText = 0, .firstTextBesideData = 0}, 0, head.dataBottom);
    const double bodyTop = std::max(
        kHeaderTop +
            belowAddress({.designedTop = 262 - kHeaderTop, .firstText = 0, .firstTextBesideData = 0},
                         head.addressBottom, 0),
        accessTop + kPinBesideTitle);
    const BlockPtr page = stack({
        {head.block, kHeaderTop, kContentInsets},
        {body(input, bodyTop), bodyTop, kContentInsets},
        {accessColumn(input), accessTop},
    });
    PagedDocument document;
    // The note goes out on plain paper (it takes no letter paper): its head names the sender, so the outside
    // workshop knows whose device it holds and whom to call.
    document.addSection(singleA4Page(page, jobLetterBackground({}, input.store)));
    return document;
}

QString PDFApi::generateDeliveryNote(const DeliveryNoteInput &input)
{
    return saveDocument(QStringLiteral("Lieferschein_") + input.job.number + QLatin1Char('_') + input.job.imei +
                            QStringLiteral(".pdf"),
                        buildDeliveryNote(input));
}

} // namespace corvalind::pdf
