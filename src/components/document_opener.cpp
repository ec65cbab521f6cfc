/*
 * Opens a saved file through a launcher and falls back to a notice when that fails. The notice's
 * action holds the launcher and the path itself, so it works long after openDocument has returned.
 * DocumentOpener is a thin holder that supplies a launcher and a page to the same function.
 */
#include "components/document_opener.h"

#include "components/notifications.h"
#include "core/logger.h"

#include <QDir>
#include <QFileInfo>

using namespace Qt::StringLiterals;

namespace corvalind {

bool openDocument(QWidget *page, const std::shared_ptr<Launcher> &given, const QString &path)
{
    // Shared ownership matters here: a launcher made on the spot would otherwise end with this
    // function, while the notice may still need it.
    const std::shared_ptr<Launcher> launcher = given ? given : std::make_shared<DesktopLauncher>();
    if (launcher->openFile(path))
        return true;
    logger().error(u"Die Datei konnte nicht geöffnet werden, kein Programm zum Öffnen gefunden: "_s + path);
    if (page)
        showDocumentNotOpened(page, launcher, path);
    return false;
}

NotificationBar *showDocumentNotOpened(QWidget *page, std::shared_ptr<Launcher> launcher, const QString &path)
{
    const QString shown = QDir::toNativeSeparators(path);
    NotificationBar *bar = generateCustomFlushBar(
        page, u"Es wurde kein Programm zum Öffnen gefunden. Die Datei ist gespeichert unter:\n"_s + shown,
        u"Datei nicht geöffnet"_s, true);
    // The user may press the action after the page is gone. The guarded pointer is then null, and
    // a failure to show the folder is only logged.
    QPointer<QWidget> host(page);
    bar->setAction(u"Ordner öffnen"_s, [launcher = std::move(launcher), path, host] {
        if (launcher->revealFile(path))
            return;
        logger().error(u"Der Ordner konnte nicht geöffnet werden: "_s + path);
        if (host)
            showErrorNotice(host,
                            u"Der Ordner konnte nicht geöffnet werden. Die Datei liegt unter:\n"_s +
                                QDir::toNativeSeparators(QFileInfo(path).absolutePath()));
    });
    bar->display();
    return bar;
}

DocumentOpener::DocumentOpener(std::shared_ptr<Launcher> launcher)
    : m_launcher(std::move(launcher))
{ }

// m_page turns null by itself when the page is destroyed, which openDocument takes as "no notice".
bool DocumentOpener::open(const QString &path) const { return openDocument(m_page, m_launcher, path); }

} // namespace corvalind
