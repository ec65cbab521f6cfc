#pragma once

#include "bloc/testing/bloc_recorder.h"
#include "features/job_editor/blocs/add_part_job/add_part_job_bloc.h"
#include "repositories/part_repository/appwrite_part_repository.h"
#include "repositories/store_fixture.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QTcpServer>

#include <chrono>
#include <memory>
#include <optional>

namespace corvalind::testing {

// A relay to the local server that holds back each request containing a marker for a while: the answer to
// that request then arrives after those sent later. Requests of one connection keep their order.
class SlowLine : public QObject
{
    Q_OBJECT
public:
    SlowLine(quint16 target, QByteArray marker, std::chrono::milliseconds delay);
    QString endpoint() const;

private:
    void accept();

    QTcpServer m_listener;
    quint16 m_target;
    QByteArray m_marker;
    std::chrono::milliseconds m_delay;
};

// A shop with an inventory: products delivered with their pieces, and the used-parts state holder of a job.
class PartsTest : public StoreTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    // A product of the catalogue, not yet stored.
    static Part product(const QString &number, QStringList devices = {}, bool useSerial = true, bool service = false);
    // Brings `counts[i]` pieces of each product in; the products get their ids.
    DeliveryResult deliver(QList<Part> parts, QList<qint64> counts);
    // Books the piece onto some other job, as a saved job would.
    void useElsewhere(const IndividualPart &piece);

    // The state holder of a job with that device; searches wait `queryPause` after the last keystroke.
    std::shared_ptr<AddPartJobBloc> makeBloc(std::optional<QString> deviceId,
                                             std::chrono::milliseconds queryPause = std::chrono::milliseconds(0),
                                             std::shared_ptr<PartRepository> parts = {});
    // Sends the event and waits until the state holder has settled.
    template <class Event>
    void send(Event event)
    {
        m_bloc->add(std::move(event));
        ASSERT_TRUE(waitForIdle(m_bloc));
    }

    std::shared_ptr<AppwritePartRepository> m_parts;
    std::shared_ptr<AddPartJobBloc> m_bloc;
};

QStringList idsOf(const PiecesOfParts &pieces);

} // namespace corvalind::testing
