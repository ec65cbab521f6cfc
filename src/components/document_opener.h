#pragma once

#include "core/utils/launcher.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

namespace corvalind {

class NotificationBar;

// The one way a saved document reaches the user: opened through the launcher, or, when the desktop has nothing
// to open it with, a notice on `page` that says where the file was saved and offers "Ordner öffnen", which shows
// the folder through the same launcher (the desktop's when none is given). Answers whether the document was
// opened. The failure goes to the log.
bool openDocument(QWidget *page, const std::shared_ptr<Launcher> &launcher, const QString &path);

// The notice of a document that was saved but could not be opened.
NotificationBar *showDocumentNotOpened(QWidget *page, std::shared_ptr<Launcher> launcher, const QString &path);

// openDocument for code that has no page at hand when it is made (a state holder's services): the page is set
// once it exists; until then, and after it is gone, a document that cannot be opened is only logged.
class DocumentOpener
{
public:
    explicit DocumentOpener(std::shared_ptr<Launcher> launcher = std::make_shared<DesktopLauncher>());

    void setPage(QWidget *page) { m_page = page; }
    QWidget *page() const { return m_page; }
    bool open(const QString &path) const;
    const std::shared_ptr<Launcher> &launcher() const { return m_launcher; }

private:
    std::shared_ptr<Launcher> m_launcher;
    QPointer<QWidget> m_page;
};

} // namespace corvalind
