/*
 * Searches the folders in order for the plugin file and keeps the interface pointer of the first
 * plugin that loads and answers to the requested id. Causes are collected per folder and logged as
 * one error only when every folder failed.
 */
#include "core/utils/on_demand_module.h"

#include "core/logger.h"

#include <QDir>
#include <QFileInfo>

namespace corvalind {

OnDemandModule::OnDemandModule(QStringList folders, QString fileName, QString title)
    : m_folders(std::move(folders))
    , m_fileName(std::move(fileName))
    , m_title(std::move(title))
{ }

void *OnDemandModule::openInterface(const char *iid)
{
    // Only a success is remembered; after a failure the next call goes through all folders again.
    if (m_interface)
        return m_interface;
    QStringList causes;
    for (const QString &folder : std::as_const(m_folders)) {
        const QString path = QDir(folder).filePath(m_fileName);
        if (!QFileInfo::exists(path)) {
            causes.append(path + QStringLiteral(": nicht vorhanden"));
            continue;
        }
        m_loader.setFileName(path);
        QObject *found = m_loader.instance();
        // qt_metacast gives null for an object without this interface, so a foreign plugin counts
        // as a failure.
        m_interface = found ? found->qt_metacast(iid) : nullptr;
        if (m_interface)
            return m_interface;
        causes.append(path + QStringLiteral(": ") +
                      (found ? QStringLiteral("kein ") + m_title : m_loader.errorString()));
    }
    logger().error(QStringLiteral("Das ") + m_title + QStringLiteral(" konnte nicht geladen werden: ") +
                   causes.join(QStringLiteral("; ")));
    return nullptr;
}

} // namespace corvalind
