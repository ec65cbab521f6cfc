#include "document_fixture.h"

#include <QBuffer>
#include <QPainter>
#include <QPdfWriter>
#include <QTimeZone>

namespace corvalind::testing {

namespace {
Error fault(const QString &id, const QString &name) { return Error{.name = name, .id = id}; }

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
    job.createdAt = utc(2024, 3, 4, 23, 30);
    job.manufacturer = QStringLiteral("Nordfon");
    job.modell = QStringLiteral("N7 Pro");
    job.imei = QStringLiteral("356938035643809");
    job.repairCost = QStringLiteral("150");
    job.additions = QStringLiteral("Hülle, Ladekabel");
    job.condition = QStringLiteral("Gebrauchsspuren");
    job.conditionNotes = QStringLiteral("Kratzer am Rahmen");
    job.error = {fault(QStringLiteral("err-display"), QStringLiteral("Display defekt")),
                 fault(QStringLiteral("err-akku"), QStringLiteral("Akku schwach"))};
    job.errorNotes = QStringLiteral("fällt nach Sturz aus");
    job.deviceID = QStringLiteral("dev-phone");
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
    auto pos = [](const QString &d, double p, std::optional<double> r = std::nullopt) {
        return KvaPosition{.d = d, .p = p, .r = r, .s = false};
    };
    Kva kva;
    kva.kvaNetto = true;
    kva.requiredPositions = {
        {pos(QStringLiteral("A1 Display Original"), 180.0), pos(QStringLiteral("A2 Display Nachbau"), 95.0),
         pos(QStringLiteral("A3 Display gebraucht"), 70.0)},
        {pos(QStringLiteral("B Diagnose"), 20.0)},
        {pos(QStringLiteral("C1 Akku Original"), 60.0, 75.0), pos(QStringLiteral("C2 Akku Nachbau"), 35.0)},
        {pos(QStringLiteral("D Reinigung"), 10.0)},
    };
    kva.optionalPositions = {
        {pos(QStringLiteral("Schutzglas"), 15.0)},
        {pos(QStringLiteral("Hülle schwarz"), 12.0), pos(QStringLiteral("Hülle blau"), 12.0)},
    };
    return kva;
}

Kva estimateWithPriceOnly()
{
    Kva kva;
    kva.kvaPrice = 89.5;
    kva.kvaDescription = QStringLiteral("Tausch der Ladebuchse inklusive Reinigung.");
    return kva;
}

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

MyUser signedInUser()
{
    MyUser user;
    user.firstName = QStringLiteral("Tilo");
    user.lastName = QStringLiteral("Lorenz");
    return user;
}

Branch branch()
{
    Branch b;
    b.number = 3;
    b.street = QStringLiteral("Karl-Heine-Straße 20");
    b.plz = QStringLiteral("04229");
    b.city = QStringLiteral("Leipzig");
    return b;
}

QList<PartLabelWrapper> partLabels()
{
    Device other;
    other.manufacturer = QStringLiteral("Nordfon");
    other.modell = QStringLiteral("N7");
    PartLabelWrapper display{
        .individualPart = {.shortCode = QStringLiteral("K7Q2M9XA"),
                           .supplier = QStringLiteral("Teilehandel Ost"),
                           .deliveryNoteNumber = QStringLiteral("LS-8812"),
                           .deliveredOn = QDate(2024, 2, 28)},
        .part = {.id = QStringLiteral("part-1"),
                 .partNumber = QStringLiteral("DSP-N7P-OLED"),
                 .name = QStringLiteral(
                     "Display-Einheit OLED mit Rahmen, Kleber und Lautsprechergitter, Originalqualität"),
                 .storage = QStringLiteral("R3")},
        .devices = {phoneDevice(), other},
    };
    PartLabelWrapper battery = display;
    battery.individualPart = {.shortCode = QStringLiteral("P4T8W2ZB"),
                              .supplier = QStringLiteral("Akkuwelt"),
                              .deliveryNoteNumber = QStringLiteral("A-77"),
                              .deliveredOn = std::nullopt};
    battery.part = {.id = QStringLiteral("part-2"),
                    .partNumber = QStringLiteral("AKK-N7"),
                    .name = QStringLiteral("Akku 4500 mAh"),
                    .storage = QStringLiteral("R1")};
    battery.devices = {phoneDevice()};
    PartLabelWrapper screw = battery;
    screw.individualPart.shortCode = QStringLiteral("S9Z3N6QC");
    screw.part = {.id = QStringLiteral("part-3"),
                  .partNumber = QStringLiteral("SCR-T2"),
                  .name = QStringLiteral("Schraubensatz"),
                  .storage = QString()};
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
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF());
    {
        QPainter painter(&writer);
        painter.fillRect(QRectF(0, 0, 595, 70), QColor(0x1f, 0x4e, 0x79));
        painter.fillRect(QRectF(0, 800, 595, 42), QColor(0xe8, 0xee, 0xf4));
        painter.setPen(Qt::white);
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 20));
        painter.drawText(QRectF(40, 0, 515, 70), Qt::AlignVCenter, QStringLiteral("Werkstatt Kranich"));
        painter.setPen(QColor(0x1f, 0x4e, 0x79));
        painter.setFont(QFont(QStringLiteral("DejaVu Sans"), 7));
        painter.drawText(QRectF(40, 800, 515, 42), Qt::AlignVCenter,
                         QStringLiteral("Lindenweg 4 · 04109 Leipzig · Telefon 0341 555 01 · kranich@example.org"));
        writer.newPage(); // a second page that must never be drawn
        painter.fillRect(QRectF(0, 0, 595, 842), Qt::red);
    }
    return bytes;
}

QByteArray pictureBytes(const QColor &color, const QSize &size)
{
    QImage picture(size, QImage::Format_RGB32);
    picture.fill(color);
    QPainter painter(&picture);
    painter.setPen(QPen(Qt::black, 3));
    painter.drawLine(QPoint(5, size.height() - 10), QPoint(size.width() - 5, 10));
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    picture.save(&buffer, "PNG");
    return bytes;
}

} // namespace corvalind::testing
