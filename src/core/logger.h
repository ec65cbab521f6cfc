#pragma once

#include <QDateTime>
#include <QLoggingCategory>
#include <QString>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

namespace corvalind {

// The developer console: traces that never reach the log file.
Q_DECLARE_LOGGING_CATEGORY(lcConsole)

enum class LogLevel { all, trace, debug, info, warning, error, fatal, off };

// The name written between the brackets; a value outside the enumeration is written as "ERROR".
QString logLevelName(LogLevel level);

// One line of the log file: UTC time in ISO-8601 with milliseconds and "Z", a blank, "[LEVEL]", a blank and
// the message (with obvious secrets masked).
QString formatLogLine(LogLevel level, const QString &message, const QDateTime &time);

// The one process-wide logger. Each entry goes to the developer console (category "corvalind.console") and is
// appended as one line to "corvalind_logs.log" in the application-support folder. Appends run on a background
// thread in the order the entries were made, so the caller never waits for the disk, and a failing disk never
// reaches the caller.
//
// Never pass a password, token, session or cookie value in a message: the masking of such values is a last
// line of defence, not something to rely on.
class Logger
{
public:
    static Logger &instance();
    static constexpr const char *fileName = "corvalind_logs.log";
    static QString filePath();

    using OptionalText = std::optional<QString>;
    using OptionalTime = std::optional<QDateTime>;

    void log(LogLevel level, const QString &message, const OptionalText &stackTrace = {},
             const OptionalTime &time = {});
    void trace(const QString &message, const OptionalText &stackTrace = {}, const OptionalTime &time = {});
    void debug(const QString &message, const OptionalText &stackTrace = {}, const OptionalTime &time = {});
    void info(const QString &message, const OptionalText &stackTrace = {}, const OptionalTime &time = {});
    void warning(const QString &message, const OptionalText &stackTrace = {}, const OptionalTime &time = {});
    void error(const QString &message, const OptionalText &stackTrace = {}, const OptionalTime &time = {});
    void fatal(const QString &message, const OptionalText &stackTrace = {}, const OptionalTime &time = {});

    // Blocks until every entry made so far is on disk (or has failed); for shutdown and tests.
    void flush();

    ~Logger();
    Logger(const Logger &) = delete;
    Logger &operator=(const Logger &) = delete;

private:
    Logger();
    struct PendingLine
    {
        QString path;
        QString line;
    };
    void enqueue(PendingLine pending);
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_drained;
    std::deque<PendingLine> m_queue;
    bool m_busy = false;
    bool m_stopping = false;
    std::thread m_worker;
};

inline Logger &logger() { return Logger::instance(); }

} // namespace corvalind
