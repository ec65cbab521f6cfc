/*
 * Builds and shows the notification bars for errors, failed writes and plain notices. The save and
 * delete variants differ only in the action word they give to showWriteFailure, which composes the
 * text and passes it to showErrorNotice. Both that function and showNotice get their bar from
 * generateCustomFlushBar, display it and return it.
 */
#include "components/notifications.h"

#include "components/theme.h"
#include "core/utils/text_utils.h"

#include <qcoro/qcorosignal.h>

namespace corvalind {

// The bar is only built here; it appears once display() is called on it, directly or through
// showAndWait.
NotificationBar *generateCustomFlushBar(QWidget *context, const QString &message, const QString &title, bool error)
{
    const ColorScheme &scheme = currentScheme();
    return new NotificationBar(context, title, message, error ? scheme.error : scheme.secondary,
                               error ? kErrorNoticeDuration : kNoticeDuration);
}

NotificationBar *showErrorNotice(QWidget *context, const std::optional<QString> &message)
{
    // A missing and an empty message are treated alike, so the bar never comes up without text.
    const QString text = message && !message->isEmpty() ? *message : QString::fromUtf16(kUnknownErrorText);
    NotificationBar *bar = generateCustomFlushBar(context, text, QStringLiteral("Fehler"), true);
    bar->display();
    return bar;
}

namespace {

NotificationBar *showWriteFailure(QWidget *context, const QString &action, const QString &what,
                                  const std::optional<QString> &detail, bool detailOnly, const QString &article)
{
    // An empty detail is turned into a missing one, so generateErrorMessage has just one form of
    // "no detail" to handle.
    const std::optional<QString> given = detail && !detail->isEmpty() ? detail : std::nullopt;
    return showErrorNotice(context, generateErrorMessage(what, given, detailOnly, article, action));
}

} // namespace

NotificationBar *showSaveFailure(QWidget *context, const QString &what, const std::optional<QString> &detail,
                                 bool detailOnly, const QString &article)
{
    return showWriteFailure(context, QStringLiteral("Speichern"), what, detail, detailOnly, article);
}

NotificationBar *showDeleteFailure(QWidget *context, const QString &what, const std::optional<QString> &detail,
                                   bool detailOnly, const QString &article)
{
    return showWriteFailure(context, QStringLiteral("Löschen"), what, detail, detailOnly, article);
}

NotificationBar *showNotice(QWidget *context, const QString &title, const QString &message)
{
    NotificationBar *bar = generateCustomFlushBar(context, message, title, false);
    bar->display();
    return bar;
}

// Meant for a bar that has not been displayed yet, since showNotice and showErrorNotice already do
// that themselves.
QCoro::Task<> showAndWait(NotificationBar *bar)
{
    bar->display();
    co_await qCoro(bar, &NotificationBar::dismissed);
}

} // namespace corvalind
