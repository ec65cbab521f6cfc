#pragma once

// The untemplated half of the state-holder framework: the Qt notifier every bloc carries, the failure
// log hook, and the text a caught failure is shown and logged with.

#include <QObject>
#include <QString>

#include <exception>
#include <functional>

namespace corvalind {

// Qt face of a bloc. Templates cannot carry Q_OBJECT, so each bloc owns one of these: plain Qt code can
// connect to it (QSignalSpy, widgets that only need a "something changed" nudge), and it is the context
// object of the bloc's own connections, which therefore die with the bloc.
class BlocNotifier : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    // After a new state was delivered to every typed subscriber.
    void stateChanged();
    // Once, when the bloc closes.
    void closed();
};

// Where blocs write their error entries. The application routes this into its log file; until someone
// sets it, entries go to qWarning. One process-wide hook keeps the framework free of the logger's layer.
using BlocErrorLogger = void (*)(const QString &entry);
void setBlocErrorLogger(BlocErrorLogger logger);
void logBlocError(const QString &entry);

// The text of a failure as the user and the log see it: what() of a std::exception (read as UTF-8),
// a thrown QString as it is, anything else as a fixed German text.
QString failureText(const std::exception_ptr &failure);

// For the catch block of a handler: logs `description` directly followed by the text of the failure
// being handled ("Fehler beim Laden der Kunden " + text) and returns that text for the failure state.
// Must be called inside a catch block.
QString logCaughtFailure(const QString &description);

// Runs `fn` on the next turn of the event loop, on the thread of the application object.
void postToEventLoop(std::function<void()> fn);

} // namespace corvalind
