/*
 * Records the SQL a backend in this process runs for one HTTP request, and reads CPU times for the
 * benchmarks. The request blocks on a client thread while the calling thread turns the Qt event
 * loop, so the backend can answer meanwhile. An observer set for just that exchange collects the
 * statements, and statementsOf() narrows them to one table.
 */
#include "statement_capture.h"

#include "load_client.h"
#include "server/storage/sqlite.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMutex>

#include <ctime>
#include <stdexcept>

namespace corvalind::bench {

void besideTheBackend(const std::function<void()> &work)
{
    runBeside(work, [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 1); });
}

CapturedExchange captureExchange(quint16 port, const QByteArray &request,
                                 const std::function<bool(const std::string &sql)> &keep)
{
    QMutex mutex;
    CapturedExchange captured;
    server::setStatementObserver([&](const std::string &sql) {
        if (!keep(sql))
            return;
        // Taken after `keep`, so the filter itself runs unlocked; only the append is guarded.
        QMutexLocker lock(&mutex);
        captured.statements.push_back(sql);
    });
    besideTheBackend([&] { captured.status = HttpConnection(port).exchange(request, &captured.body); });
    // The observer refers to this call's locals, so it must be gone before they are.
    server::setStatementObserver(nullptr);
    return captured;
}

std::vector<std::string> statementsOf(quint16 port, const QByteArray &request, const std::string &table)
{
    // The closing quote keeps t1 from matching "t10", but also "t1_search", hence the second
    // marker.
    const std::string marker = '"' + table + '"';
    const std::string searchMarker = '"' + table + "_search\"";
    CapturedExchange captured = captureExchange(port, request, [&](const std::string &sql) {
        return sql.find(marker) != std::string::npos || sql.find(searchMarker) != std::string::npos;
    });
    // Status 0, a failed connection, is caught here too.
    if (captured.status < 200 || captured.status >= 300)
        throw std::runtime_error("a request to capture failed with " + std::to_string(captured.status) + ": " +
                                 captured.body.left(300).toStdString());
    return std::move(captured.statements);
}

// Summed from each thread's time on a CPU in nanoseconds (the first figure of its schedstat): the process's
// own tick counts are too coarse for a request of a millisecond.
double processCpuSeconds(qint64 pid)
{
    const QString tasks = QStringLiteral("/proc/%1/task").arg(pid);
    double seconds = 0;
    for (const QString &task : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile stat(tasks + u'/' + task + QStringLiteral("/schedstat"));
        // A thread that ended since the listing adds nothing; a first figure of 2500000 adds
        // 0.0025 s.
        if (stat.open(QIODevice::ReadOnly))
            seconds += stat.readAll().split(' ').value(0).toDouble() / 1e9;
    }
    return seconds;
}

double threadCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

} // namespace corvalind::bench
