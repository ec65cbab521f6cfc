#include "bloc/bloc_support.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QtDebug>

#include <atomic>

namespace corvalind {

namespace {

std::atomic<BlocErrorLogger> errorLogger{nullptr};

} // namespace

void setBlocErrorLogger(BlocErrorLogger logger) { errorLogger.store(logger); }

void logBlocError(const QString &entry)
{
    if (const BlocErrorLogger logger = errorLogger.load()) {
        logger(entry);
    } else {
        qWarning().noquote() << entry;
    }
}

QString failureText(const std::exception_ptr &failure)
{
    if (!failure) {
        return QStringLiteral("Unbekannter Fehler");
    }
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception &error) {
        return QString::fromUtf8(error.what());
    } catch (const QString &text) {
        return text;
    } catch (...) {
        return QStringLiteral("Unbekannter Fehler");
    }
}

QString logCaughtFailure(const QString &description)
{
    const QString text = failureText(std::current_exception());
    logBlocError(description + text);
    return text;
}

void postToEventLoop(std::function<void()> fn)
{
    // The application object as receiver (not the bloc's notifier): whatever the call releases, even the
    // last owner of a bloc, is never the object whose event is being delivered.
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(fn), Qt::QueuedConnection);
}

} // namespace corvalind
