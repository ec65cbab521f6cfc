/*
 * Provides what the parts tests stand on: a repository on the test's store, booked deliveries,
 * pieces used on another job, and the bloc under test. Bookings are awaited, so their pieces can
 * be used at once. A small TCP relay can also be put between client and server to hold back
 * requests that contain a marker.
 */
#include "add_part_job_fixture.h"

#include <QHostAddress>
#include <QTcpSocket>
#include <QTimeZone>
#include <QTimer>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace corvalind::testing {

SlowLine::SlowLine(quint16 target, QByteArray marker, std::chrono::milliseconds delay)
    : m_target(target)
    , m_marker(std::move(marker))
    , m_delay(delay)
{
    // No port is given, so the system picks a free one, which endpoint() reads back.
    m_listener.listen(QHostAddress::LocalHost);
    connect(&m_listener, &QTcpServer::newConnection, this, &SlowLine::accept);
}

QString SlowLine::endpoint() const { return u"http://127.0.0.1:%1/v1"_s.arg(m_listener.serverPort()); }

void SlowLine::accept()
{
    // One signal can stand for several waiting connections, so the queue is emptied.
    while (QTcpSocket *inbound = m_listener.nextPendingConnection()) {
        // As a child of the inbound socket it is deleted with it, which also drops chunks still
        // held back.
        auto *outbound = new QTcpSocket(inbound);
        outbound->connectToHost(QHostAddress::LocalHost, m_target);
        // When the connection's last chunk leaves: a later chunk never overtakes it.
        auto lastRelease = std::make_shared<qint64>(0);
        connect(inbound, &QTcpSocket::readyRead, outbound, [this, inbound, outbound, lastRelease] {
            const QByteArray data = inbound->readAll();
            const qint64 now = QDateTime::currentMSecsSinceEpoch();
            // With a delay of 300, a marked chunk arriving at 1000 leaves at 1300. A plain one
            // arriving at 1100 waits 200 for it, and one arriving at 1400 leaves without delay.
            const qint64 wait = data.contains(m_marker) ? qint64(m_delay.count()) : 0;
            *lastRelease = std::max(now + wait, *lastRelease);
            QTimer::singleShot(std::chrono::milliseconds(*lastRelease - now), outbound,
                               [outbound, data] { outbound->write(data); });
        });
        connect(outbound, &QTcpSocket::readyRead, inbound,
                [inbound, outbound] { inbound->write(outbound->readAll()); });
        connect(outbound, &QTcpSocket::disconnected, inbound, &QTcpSocket::disconnectFromHost);
        connect(inbound, &QTcpSocket::disconnected, inbound, &QObject::deleteLater);
    }
}

void PartsTest::SetUp()
{
    StoreTest::SetUp();
    m_parts = std::make_shared<AppwritePartRepository>(scope());
}

void PartsTest::TearDown()
{
    // Closed explicitly, since others may still share the bloc and resetting the pointer would not
    // end it.
    if (m_bloc)
        m_bloc->close();
    m_bloc.reset();
    m_parts.reset();
    StoreTest::TearDown();
}

// Name and description follow from the number, "DSP-1" giving "Teil DSP-1", and the tests compare
// card texts with them.
Part PartsTest::product(const QString &number, QStringList devices, bool useSerial, bool service)
{
    Part part;
    part.partNumber = number;
    part.name = u"Teil "_s + number;
    part.description = u"Ersatzteil "_s + number;
    part.storage = u"Regal A"_s;
    part.devices = std::move(devices);
    part.useSerial = useSerial;
    part.service = service;
    part.priceBruttoB2C = 59.9;
    return part;
}

// Counts belong to parts by position: two parts with {2, 2} give four pieces.
DeliveryResult PartsTest::deliver(QList<Part> parts, QList<qint64> counts)
{
    const QDateTime day(QDate(2026, 3, 4), QTime(9, 0), QTimeZone::utc());
    return await(m_parts->createDelivery({.parts = std::move(parts),
                                          .counts = std::move(counts),
                                          .supplier = u"Teilehandel Nord"_s,
                                          .deliveryNoteNumber = u"LS-1"_s,
                                          .orderedOn = day,
                                          .deliveredOn = day}));
}

void PartsTest::useElsewhere(const IndividualPart &piece)
{
    const UsePartsOptions onJob{.jobTarget = true, .targetId = u"anderer-auftrag"_s, .targetNumber = u"4711"_s};
    await(m_parts->useParts({piece.id}, onJob));
}

std::shared_ptr<AddPartJobBloc> PartsTest::makeBloc(std::optional<QString> deviceId,
                                                    std::chrono::milliseconds queryPause,
                                                    std::shared_ptr<PartRepository> parts)
{
    // A test may call this repeatedly; the earlier bloc is closed before it is replaced.
    if (m_bloc)
        m_bloc->close();
    m_bloc = std::make_shared<AddPartJobBloc>(std::move(deviceId), parts ? std::move(parts) : m_parts, queryPause);
    return m_bloc;
}

QStringList idsOf(const PiecesOfParts &pieces)
{
    QStringList ids;
    for (const PieceOfPart &entry : pieces)
        ids << entry.piece.id;
    return ids;
}

} // namespace corvalind::testing
