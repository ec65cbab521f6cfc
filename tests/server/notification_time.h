#pragma once

#include "support/wait_until.h"

#include "server/storage/postgres/pg_database.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace corvalind::testing {

// How long a change may take to reach another server on an idle machine: a tenth of a second. Sanitized code runs
// several times slower (its suites' time-outs are three times as long as well), and the way holds several of the
// servers' statements beside the notification.
#ifdef __SANITIZE_ADDRESS__
inline constexpr qint64 kReachesWithinMs = 300;
#else
inline constexpr qint64 kReachesWithinMs = 100;
#endif

// How long a notification takes from one plain connection to another on the database, the median of five: the
// servers of a chain hear of each other's changes the same way, and on a busy machine PostgreSQL's delivery is
// what slows first, so a bound on a change reaching another server allows for it.
inline qint64 notificationTakesMs(const QString &uri)
{
    server::PgDatabase listener(uri);
    server::PgDatabase sender(uri);
    server::PgNotifier notifier(listener);
    const QString channel = QStringLiteral("test_reference");
    listener.listen(channel);
    int heard = 0;
    QObject::connect(&notifier, &server::PgNotifier::notified, [&heard] { ++heard; });
    std::vector<qint64> takes;
    for (int i = 0; i < 5; ++i) {
        QElapsedTimer taking;
        taking.start();
        sender.notify(channel, QString::number(i));
        if (!waitUntil([&] { return heard > i; })) {
            ADD_FAILURE() << "a notification between two plain connections never came";
            return 0;
        }
        takes.push_back(taking.elapsed());
    }
    std::nth_element(takes.begin(), takes.begin() + 2, takes.end());
    return takes[2];
}

} // namespace corvalind::testing
