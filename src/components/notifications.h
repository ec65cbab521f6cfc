#pragma once

#include "widgets/notification_bar.h"

#include <QString>

#include <chrono>
#include <optional>

#include <qcoro/qcorotask.h>

namespace corvalind {

// Long enough to read a sentence with its cause; the user's next click or key press takes a notice away earlier,
// and leaving its page takes it away at once.
inline constexpr std::chrono::milliseconds kErrorNoticeDuration{10000};
inline constexpr std::chrono::milliseconds kNoticeDuration{5000};
inline constexpr auto kUnknownErrorText = u"Es ist ein unbekannter Fehler aufgetreten";

// Builds (does not show) the notification bar of `context`, the page that raises it: an error bar with the theme's
// error colour stays 10 seconds, any other notice with the secondary colour 5 seconds. Call display() to show it.
NotificationBar *generateCustomFlushBar(QWidget *context, const QString &message, const QString &title,
                                        bool error = false);

// The screens' conventions, shown at once: a failure titled "Fehler" with the state's message (or the
// unknown-error text when there is none), and a success notice titled with a past participle.
NotificationBar *showErrorNotice(QWidget *context, const std::optional<QString> &message);
NotificationBar *showNotice(QWidget *context, const QString &title, const QString &message);
// An editor's failed save: "beim Speichern <article> <what> ist ein Fehler aufgetreten (<detail>)", without the
// brackets when the backend gave no detail; with `detailOnly` the detail alone.
NotificationBar *showSaveFailure(QWidget *context, const QString &what, const std::optional<QString> &detail,
                                 bool detailOnly, const QString &article = QStringLiteral("des"));
// An editor's failed deletion: "beim Löschen <article> <what> ist ein Fehler aufgetreten (<detail>)"; with
// `detailOnly` the detail alone.
NotificationBar *showDeleteFailure(QWidget *context, const QString &what, const std::optional<QString> &detail,
                                   bool detailOnly, const QString &article = QStringLiteral("des"));

// Shows the bar and completes when it has gone.
QCoro::Task<> showAndWait(NotificationBar *bar);

} // namespace corvalind
