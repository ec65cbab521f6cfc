/*
 * Builds the sample data for the document tests, from shop, customers and repair job to invoices,
 * letter paper and pictures. Each function returns a new object, so a test can change its copy
 * without affecting another, and there is no shared state to reset. The pieces fit together
 * through their ids: the repair job names the phone's device id and the error ids that the phone
 * has prices for, and one shop notice refers to one of these errors. Several times lie shortly
 * before midnight UTC, where the shop's local date is already the next day.
 */
#include "document_fixture.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QTimeZone>

namespace corvalind::testing {

namespace {
// Takes the id first, although the initialiser sets the name first. Both are strings, so swapped
// arguments would still compile.
Error fault(const QString &id, const QString &name) { return Error{.name = name, .id = id}; }

// The zone is stated explicitly, so the instant does not depend on the time zone of the machine
// that runs the tests.
QDateTime utc(int year, int month, int day, int hour, int minute)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), QTimeZone::utc());
}

JobHistorie entry(const QDateTime &when, const QString &worker, const QString &message, bool isPublic,
                  const QStringList &images = {})
{
    JobHistorie e;
    e.datum = when;
    e.worker = worker;
    e.message = message;
    e.isPublic = isPublic;
    e.imageIDs = images;
    return e;
}

Part catalogPart(const QString &id, const QString &partNumber, const QString &name, const QString &storage)
{
    Part part;
    part.id = id;
    part.partNumber = partNumber;
    part.name = name;
    part.storage = storage;
    return part;
}

// The net price goes into b2b and the gross price into b2c. Both are passed in and nothing checks
// one against the other: 125.21 net at 19 % is 148.9999, given as 149.00.
InvoicePosition invoiceLine(qint64 number, const QString &name, double count, double net, double gross)
{
    InvoicePosition line;
    line.number = number;
    line.name = name;
    line.count = count;
    line.b2b = net;
    line.b2c = gross;
    return line;
}

// Call this once the positions are complete; the sums come from the invoice as it stands and do
// not follow later changes.
Invoice withCalculatedSums(Invoice invoice)
{
    invoice.sumNetto = invoice.calculatedSumNetto();
    invoice.sumBrutto = invoice.calculatedSumBrutto();
    return invoice;
}
} // namespace

Store shop()
{
    Store store;
    store.storeName = QStringLiteral("Werkstatt Kranich");
    store.street = QStringLiteral("Lindenweg 4");
    store.plz = QStringLiteral("04109");
    store.city = QStringLiteral("Leipzig");
    store.storeNumber = 17;
    store.showIMEI = true;
    store.kvaCost = 29.95;
    store.kvaStyle = 1;
    store.etikettStyle = 1;
    store.kvaFooter = QStringLiteral("Der Kostenvoranschlag ist 14 Tage gültig.");
    // Three different cases: a notice without groups, one tied to err-display, which repairJob has
    // among its errors, and one for dev-tablet, an id that no device here carries. The last shows
    // whether a document leaves out what does not concern the job.
    store.storeNotices = QList<StoreNotice>{
        StoreNotice{.groups = {},
                    .message = QStringLiteral("Für Datenverlust wird keine Haftung übernommen."),
                    .errorBased = false},
        StoreNotice{.groups = {QStringLiteral("err-display")},
                    .message = QStringLiteral("Displaytausch: Wasserdichtigkeit nicht garantiert."),
                    .errorBased = true},
        StoreNotice{.groups = {QStringLiteral("dev-tablet")},
                    .message = QStringLiteral("Nur für Tablets."),
                    .errorBased = false},
    };
    return store;
}

Customer privateCustomer()
{
    Customer c;
    c.number = QStringLiteral("10042");
    c.anrede = QStringLiteral("Frau");
    c.firstName = QStringLiteral("Jördis");
    c.lastName = QStringLiteral("Brandt");
    c.street = QStringLiteral("Am Mühlgraben 12");
    c.plz = QStringLiteral("04177");
    c.city = QStringLiteral("Leipzig");
    c.email = QStringLiteral("joerdis.brandt@example.org");
    c.telephone = QStringLiteral("0341 123456");
    c.mobile = QStringLiteral("0171 9876543");
    return c;
}

// The counterpart to the private customer: a firm, no salutation, and neither e-mail nor
// telephone, so documents also meet those fields empty.
Customer businessCustomer()
{
    Customer c;
    c.number = QStringLiteral("20007");
    c.anrede = QString();
    c.firstName = QStringLiteral("Ole");
    c.lastName = QStringLiteral("Heinemann");
    c.firm = QStringLiteral("Heinemann Logistik GmbH");
    c.street = QStringLiteral("Hafenstraße 1");
    c.plz = QStringLiteral("28195");
    c.city = QStringLiteral("Bremen");
    c.code = QStringLiteral("B2B-7");
    return c;
}

Device phoneDevice()
{
    Device d;
    d.group = QStringLiteral("Smartphone");
    d.manufacturer = QStringLiteral("Nordfon");
    d.modell = QStringLiteral("N7 Pro");
    d.id = QStringLiteral("dev-phone");
    // The error ids are the ones repairJob uses; changing them on one side breaks the link. The
    // prices differ by 19 %: 50.00 net is 59.50 gross.
    d.errorPrices = QList<ErrorPrice>{
        ErrorPrice{
            .error = QStringLiteral("err-display"), .repairPrice = 149.0, .repairPriceB2B = 125.21, .enabled = true},
        ErrorPrice{.error = QStringLiteral("err-akku"), .repairPrice = 59.5, .repairPriceB2B = 50.0, .enabled = true},
    };
    return d;
}

Job repairJob()
{
    Job job;
    job.id = QStringLiteral("65f1a2b3c4d5e6f7a8b9");
    job.number = QStringLiteral("1001");
    job.reference = QStringLiteral("RMA-55");
    job.storage = QStringLiteral("B-12");
    // The shop is an hour ahead of UTC in March, so there the job was created at 00:30 on 5 March.
    // A document that prints the UTC date shows the 4th.
    job.createdAt = utc(2024, 3, 4, 23, 30);
    job.manufacturer = QStringLiteral("Nordfon");
    job.modell = QStringLiteral("N7 Pro");
    job.imei = QStringLiteral("356938035643809");
    // A text, not a number. It matches neither the display price of 149.00 nor the 208.50 of both
    // repairs together, so a document showing 150 took it from here and did not add it up.
    job.repairCost = QStringLiteral("150");
    job.additions = QStringLiteral("Hülle, Ladekabel");
    job.condition = QStringLiteral("Gebrauchsspuren");
    job.conditionNotes = QStringLiteral("Kratzer am Rahmen");
    job.error = {fault(QStringLiteral("err-display"), QStringLiteral("Display defekt")),
                 fault(QStringLiteral("err-akku"), QStringLiteral("Akku schwach"))};
    job.errorNotes = QStringLiteral("fällt nach Sturz aus");
    job.deviceID = QStringLiteral("dev-phone");
    // Newest entry first. The internal one sits between two public ones and has an image of its
    // own, so a document for the customer has to leave out both its text and its image without
    // losing its neighbours.
    job.historie = QList<JobHistorie>{
        entry(utc(2024, 3, 6, 9, 15), QStringLiteral("Weber"), QStringLiteral("Ersatzteil bestellt"), true),
        entry(utc(2024, 3, 5, 8, 0), QStringLiteral("Weber"), QStringLiteral("Intern: Kunde schwierig"), false,
              {QStringLiteral("img-intern")}),
        entry(utc(2024, 3, 4, 23, 30), QStringLiteral("Lorenz"), QStringLiteral("Gerät angenommen"), true,
              {QStringLiteral("img-front"), QStringLiteral("img-missing")}),
    };
    return job;
}

Kva estimateWithGroups()
{
    // Without a third argument r stays unset; in this estimate C1 alone has it, 75.0 beside a p of
    // 60.0.
    auto pos = [](const QString &d, double p, std::optional<double> r = std::nullopt) {
        return KvaPosition{.d = d, .p = p, .r = r, .s = false};
    };
    Kva kva;
    kva.kvaNetto = true;
    // The inner lists hold 3, 1, 2 and 1 entries, so groups with a choice alternate with groups
    // without one. Taking one p from each list gives 270 at most (180 + 20 + 60 + 10) and 135 at
    // least (70 + 20 + 35 + 10).
    kva.requiredPositions = {
        {pos(QStringLiteral("A1 Display Original"), 180.0), pos(QStringLiteral("A2 Display Nachbau"), 95.0),
         pos(QStringLiteral("A3 Display gebraucht"), 70.0)},
        {pos(QStringLiteral("B Diagnose"), 20.0)},
        {pos(QStringLiteral("C1 Akku Original"), 60.0, 75.0), pos(QStringLiteral("C2 Akku Nachbau"), 35.0)},
        {pos(QStringLiteral("D Reinigung"), 10.0)},
    };
    // The two covers cost the same, so the second group has a choice but no price range.
    kva.optionalPositions = {
        {pos(QStringLiteral("Schutzglas"), 15.0)},
        {pos(QStringLiteral("Hülle schwarz"), 12.0), pos(QStringLiteral("Hülle blau"), 12.0)},
    };
    return kva;
}

// The opposite of estimateWithGroups: a single price with a description, and both position lists
// left empty.
Kva estimateWithPriceOnly()
{
    Kva kva;
    kva.kvaPrice = 89.5;
    kva.kvaDescription = QStringLiteral("Tausch der Ladebuchse inklusive Reinigung.");
    return kva;
}

// Without a partner the field keeps its default, for an address that has no contact person.
DeliveryNote deliveryNote(bool withPartner)
{
    DeliveryNote note;
    note.target.firm = QStringLiteral("Mikrolöt Service GmbH");
    if (withPartner)
        note.target.partner = QStringLiteral("Herr Albrecht");
    note.target.street = QStringLiteral("Industriestraße 8");
    note.target.plzCity = QStringLiteral("01067 Dresden");
    note.goal = QStringLiteral("Reparatur der Hauptplatine");
    return note;
}

// The surname is also that of the worker who took in the device in repairJob.
MyUser signedInUser()
{
    MyUser user;
    user.firstName = QStringLiteral("Tilo");
    user.lastName = QStringLiteral("Lorenz");
    return user;
}

// In the same city as the shop but with another street and postcode, so using the wrong address
// shows in those two.
Branch branch()
{
    Branch b;
    b.number = 3;
    b.street = QStringLiteral("Karl-Heine-Straße 20");
    b.plz = QStringLiteral("04229");
    b.city = QStringLiteral("Leipzig");
    return b;
}

// The arguments are taken by value and moved into place. Inside the function the local variable
// hides the function's own name, and the deliveryNote parameter hides the function of that name
// above.
IndividualPart piece(QString shortCode, QString supplier, QString deliveryNote, std::optional<QDateTime> delivered)
{
    IndividualPart piece;
    piece.shortCode = std::move(shortCode);
    piece.supplier = std::move(supplier);
    piece.deliveryNoteNumber = std::move(deliveryNote);
    piece.deliveredOn = std::move(delivered);
    return piece;
}

QList<PartLabelWrapper> partLabels()
{
    Device other;
    other.manufacturer = QStringLiteral("Nordfon");
    other.modell = QStringLiteral("N7");
    // The fullest label: a name too long for a short line, two devices and a delivery date. The
    // date is local time at noon, well away from a change of day.
    PartLabelWrapper display{
        .individualPart = piece(QStringLiteral("K7Q2M9XA"), QStringLiteral("Teilehandel Ost"),
                                QStringLiteral("LS-8812"), QDateTime(QDate(2024, 2, 28), QTime(12, 0))),
        .part = catalogPart(
            QStringLiteral("part-1"), QStringLiteral("DSP-N7P-OLED"),
            QStringLiteral("Display-Einheit OLED mit Rahmen, Kleber und Lautsprechergitter, Originalqualität"),
            QStringLiteral("R3")),
        .devices = {phoneDevice(), other},
    };
    // Starts as a copy of the first label and replaces part, piece and devices; std::nullopt makes
    // it the case without a delivery date.
    PartLabelWrapper battery = display;
    battery.individualPart = piece(QStringLiteral("P4T8W2ZB"), QStringLiteral("Akkuwelt"), QStringLiteral("A-77"),
                                   std::nullopt);
    battery.part = catalogPart(QStringLiteral("part-2"), QStringLiteral("AKK-N7"), QStringLiteral("Akku 4500 mAh"),
                               QStringLiteral("R1"));
    battery.devices = {phoneDevice()};
    // Copies the battery label and changes just the short code of the piece, so supplier, delivery
    // note number and the missing delivery date carry over from there. With no storage place and
    // no devices it is the sparsest label.
    PartLabelWrapper screw = battery;
    screw.individualPart.shortCode = QStringLiteral("S9Z3N6QC");
    screw.part = catalogPart(QStringLiteral("part-3"), QStringLiteral("SCR-T2"), QStringLiteral("Schraubensatz"),
                             QString());
    screw.devices = {};
    return {display, battery, screw};
}

Maintenance maintenance()
{
    Maintenance m;
    m.id = QStringLiteral("mnt-4711");
    m.lastMaintenance = utc(2024, 1, 15, 10, 0);
    m.nextMaintenance = utc(2025, 1, 15, 10, 0);
    return m;
}

QByteArray letterPaperPdf()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    // At 72 dots per inch one unit is one point, so an A4 page measures about 595 by 842 units and
    // the coordinates below can be read as points.
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // Without margins the origin is the corner of the paper; otherwise the bands would start
    // further in and miss the edges.
    writer.setPageMargins(QMarginsF());
    {
        // The painter lives in a block of its own because the PDF is completed when painting ends.
        // Returning the bytes while it was still active would hand over an unfinished file.
        QPainter painter(&writer);
        painter.fillRect(QRectF(0, 0, 595, 70), QColor(0x1f, 0x4e, 0x79));
        // The footer band starts at 800 and is 42 high, which reaches the lower edge at 842.
        // Between it and the header band, which ends at 70, the paper stays free for the
        // document's content.
        painter.fillRect(QRectF(0, 800, 595, 42), QColor(0xe8, 0xee, 0xf4));
        painter.setPen(Qt::white);
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 20));
        painter.drawText(QRectF(40, 0, 515, 70), Qt::AlignVCenter, QStringLiteral("Werkstatt Kranich"));
        painter.setPen(QColor(0x1f, 0x4e, 0x79));
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 7));
        painter.drawText(QRectF(40, 800, 515, 42), Qt::AlignVCenter,
                         QStringLiteral("Lindenweg 4 · 04109 Leipzig · Telefon 0341 555 01 · kranich@example.org"));
        writer.newPage(); // a second page that must never be drawn
        // Red over the whole page, so a document that picks up this page is recognised at once.
        painter.fillRect(QRectF(0, 0, 595, 842), Qt::red);
    }
    return bytes;
}

QByteArray pictureBytes(const QColor &color, const QSize &size)
{
    QImage picture(size, QImage::Format_RGB32);
    // A new QImage has undefined content, so it has to be filled before anything is drawn on it.
    picture.fill(color);
    QPainter painter(&picture);
    painter.setPen(QPen(Qt::black, 3));
    // A diagonal from lower left to upper right, which makes a mirrored or distorted picture
    // visible. For a size of 100 by 60 it runs from (5, 50) to (95, 10).
    painter.drawLine(QPoint(5, size.height() - 10), QPoint(size.width() - 5, 10));
    // Ends painting before save() reads the picture.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    // PNG is lossless, so the fill colour can be found again exactly in a rendered document.
    picture.save(&buffer, "PNG");
    return bytes;
}

Invoice privateInvoice()
{
    Invoice invoice;
    invoice.id = QStringLiteral("inv-private-1");
    invoice.invoiceNumber = QStringLiteral("RE-2024-0042");
    invoice.date = utc(2024, 3, 4, 23, 15); // 00:15 on 5 March in the shop
    invoice.customer = privateCustomer();
    invoice.freeText = QStringLiteral("Zahlbar sofort ohne Abzug.");

    InvoicePosition display = invoiceLine(1, QStringLiteral("Display-Einheit OLED N7 Pro"), 1, 125.21, 149.00);
    display.partNumber = QStringLiteral("DSP-N7P-OLED");
    display.description = QStringLiteral("Originalqualität, inklusive Rahmen");
    // Two ids, so the line has to show a list and not just a single value.
    display.partId = {QStringLiteral("K7Q2M9XA"), QStringLiteral("K7Q2M9XB")};
    display.tax = 19.0;
    // No rate of its own: the product's reduced rate applies.
    InvoicePosition manual = invoiceLine(2, QStringLiteral("Reparaturhandbuch N7"), 1, 10.0, 10.70);
    manual.partNumber = QStringLiteral("BUCH-N7");
    manual.product = catalogPart(QStringLiteral("part-book"), QStringLiteral("BUCH-N7"), QStringLiteral("Handbuch"),
                                 QString());
    // Matches the prices of the line: 10.00 net at 7 % is 10.70 gross.
    manual.product->tax = Tax{.tax = 7.0, .id = QStringLiteral("tax-7")};
    // Neither its own rate nor a product: 19 %; a part of an hour keeps its decimals.
    const InvoicePosition labour = invoiceLine(3, QStringLiteral("Arbeitszeit"), 2.5, 33.61, 40.00);
    // Count times price gives 149.00, 10.70 and 100.00 gross. The labour line comes to 2.5 × 33.61
    // = 84.025 net, half a cent that a document has to round.
    invoice.positions = {display, manual, labour};
    return withCalculatedSums(invoice);
}

Invoice businessInvoice()
{
    Invoice invoice;
    invoice.id = QStringLiteral("inv-business-1");
    invoice.invoiceNumber = QStringLiteral("RE-2024-0043");
    invoice.date = utc(2024, 3, 5, 9, 0);
    invoice.customer = businessCustomer();
    invoice.b2b = true;
    invoice.taxID = QStringLiteral("DE123456789");
    invoice.freeText = QStringLiteral("Zahlbar innerhalb von 14 Tagen.");
    InvoicePosition battery = invoiceLine(1, QStringLiteral("Akku 4500 mAh"), 2, 35.00, 41.65);
    battery.partNumber = QStringLiteral("AKK-N7");
    InvoicePosition check = invoiceLine(2, QStringLiteral("Prüfung nach Akkutausch"), 1, 30.00, 35.70);
    check.description = QString(); // an empty description adds no line
    invoice.positions = {battery, check};
    return withCalculatedSums(invoice);
}

// A copy of the private invoice with another id and number and a cancellation time. Customer,
// positions and date stay the same, so the sums carried over still fit and are not calculated
// again.
Invoice cancelledInvoice()
{
    Invoice invoice = privateInvoice();
    invoice.id = QStringLiteral("inv-cancelled-1");
    invoice.invoiceNumber = QStringLiteral("RE-2024-0044");
    invoice.storno = utc(2024, 3, 6, 23, 30); // 00:30 on 7 March in the shop
    return invoice;
}

} // namespace corvalind::testing
