/*
 * Formats log entries on the caller's thread and appends them to a file on a background thread.
 * log() echoes the entry to the console and hands path and line to enqueue(); run() takes them off
 * the queue in order and writes each through appendLine(). m_mutex guards the queue and both
 * flags, m_wake rouses the worker for a new line or the end, and m_drained tells flush() that
 * nothing is left.
 */
#include "core/logger.h"

#include "core/utils/app_paths.h"
#include "core/utils/clock.h"
#include "core/utils/iso_date.h"
#include "core/utils/redaction.h"

#include <QDir>
#include <QFile>

namespace corvalind {

Q_LOGGING_CATEGORY(lcConsole, "corvalind.console")

QString logLevelName(LogLevel level)
{
    switch (level) {
    case LogLevel::all:
        return QStringLiteral("ALL");
    case LogLevel::trace:
        return QStringLiteral("TRACE");
    case LogLevel::debug:
        return QStringLiteral("DEBUG");
    case LogLevel::info:
        return QStringLiteral("INFO");
    case LogLevel::warning:
        return QStringLiteral("WARNING");
    case LogLevel::error:
        return QStringLiteral("ERROR");
    case LogLevel::fatal:
        return QStringLiteral("FATAL");
    case LogLevel::off:
        return QStringLiteral("OFF");
    }
    return QStringLiteral("ERROR");
}

QString formatLogLine(LogLevel level, const QString &message, const QDateTime &time)
{
    return toIsoStringUtc(time) + QLatin1Char(' ') + QLatin1Char('[') + logLevelName(level) + QLatin1Char(']') +
        QLatin1Char(' ') + redactSecrets(message);
}

namespace {
void appendLine(const QString &path, const QString &line)
{
    // Folder and file are created again when missing, as every line opens the file anew.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        // Goes to the console category, because an entry in the logger itself would queue another
        // append to the same failing file.
        qCWarning(lcConsole).noquote() << "log file not writable:" << path << file.errorString();
        return;
    }
    const QByteArray bytes = line.toUtf8() + '\n';
    if (file.write(bytes) != bytes.size() || !file.flush())
        qCWarning(lcConsole).noquote() << "log append failed:" << path << file.errorString();
}
} // namespace

Logger &Logger::instance()
{
    static Logger logger;
    return logger;
}

QString Logger::filePath()
{
    const QString folder = AppPaths::applicationSupport();
    if (folder.isEmpty())
        return {};
    return QDir(folder).filePath(QString::fromLatin1(fileName));
}

// The thread starts at once and uses the other members, so m_worker has to stay the last one
// declared.
Logger::Logger()
    : m_worker([this] { run(); })
{ }

Logger::~Logger()
{
    {
        // Changed under the mutex: otherwise the worker could check the flag, miss the change and
        // fall asleep after the notification, and join() would never return.
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    m_worker.join();
}

void Logger::log(LogLevel level, const QString &message, const OptionalText &stackTrace, const OptionalTime &time)
{
    try {
        // The time is taken here and not in the worker, so a line tells when its entry was made,
        // however long it queues.
        const QString line = formatLogLine(level, message, time.value_or(Clock::now()));
        qCDebug(lcConsole).noquote() << redactSecrets(message);
        // The stack trace stays on the console; the queued line carries the message alone.
        qCDebug(lcConsole).noquote() << (stackTrace ? redactSecrets(*stackTrace) : QStringLiteral("no stacktrace"));
        const QString path = filePath();
        if (path.isEmpty()) {
            qCWarning(lcConsole) << "no application-support folder; log entry kept on the console only";
            return;
        }
        enqueue({path, line});
    } catch (const std::exception &failure) {
        qCWarning(lcConsole) << "log entry failed:" << failure.what();
    }
}

void Logger::trace(const QString &m, const OptionalText &s, const OptionalTime &t) { log(LogLevel::trace, m, s, t); }
void Logger::debug(const QString &m, const OptionalText &s, const OptionalTime &t) { log(LogLevel::debug, m, s, t); }
void Logger::info(const QString &m, const OptionalText &s, const OptionalTime &t) { log(LogLevel::info, m, s, t); }
void Logger::warning(const QString &m, const OptionalText &s, const OptionalTime &t)
{
    log(LogLevel::warning, m, s, t);
}
void Logger::error(const QString &m, const OptionalText &s, const OptionalTime &t) { log(LogLevel::error, m, s, t); }
void Logger::fatal(const QString &m, const OptionalText &s, const OptionalTime &t) { log(LogLevel::fatal, m, s, t); }

void Logger::enqueue(PendingLine pending)
{
    {
        std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(pending));
    }
    m_wake.notify_one();
}

void Logger::flush()
{
    std::unique_lock lock(m_mutex);
    // An empty queue is not enough, since the last line leaves it before it is written.
    m_drained.wait(lock, [this] { return m_queue.empty() && !m_busy; });
}

void Logger::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        // Stopping does not end the loop by itself: lines still queued are written first.
        m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
        if (m_queue.empty()) // stopping with nothing left
            return;
        PendingLine next = std::move(m_queue.front());
        m_queue.pop_front();
        m_busy = true;
        // The lock is released for the disk write so that enqueue() does not wait for it.
        lock.unlock();
        appendLine(next.path, next.line);
        lock.lock();
        m_busy = false;
        if (m_queue.empty())
            m_drained.notify_all();
    }
}

} // namespace corvalind
