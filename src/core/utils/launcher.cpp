/*
 * Hands local paths to the desktop as file URLs; revealing opens the containing folder and does
 * not select the file.
 */
#include "core/utils/launcher.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace corvalind {

bool DesktopLauncher::openFile(const QString &path) { return QDesktopServices::openUrl(QUrl::fromLocalFile(path)); }

bool DesktopLauncher::revealFile(const QString &path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absolutePath()));
}

} // namespace corvalind
