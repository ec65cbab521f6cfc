#pragma once

#include <QPluginLoader>
#include <QString>
#include <QStringList>

#include <functional>

namespace corvalind {

// A module of our own, a Qt plugin of one interface, opened at its first use: the libraries behind it are not
// loaded at start. It is looked for in each folder in turn; one that opened stays open for the rest of the process
// (the libraries behind a module keep threads and handlers of their own once used).
class OnDemandModule
{
public:
    // `title` names the module in the log ("Kamera-Modul").
    OnDemandModule(QStringList folders, QString fileName, QString title);

    // The module's interface; nothing, with the causes in the log, when no folder holds a module that opens
    // as one.
    template <typename Interface>
    Interface *open()
    {
        return qobject_cast<Interface *>(instance([](QObject *found) { return qobject_cast<Interface *>(found); }));
    }

private:
    QObject *instance(const std::function<bool(QObject *)> &fits);

    QStringList m_folders;
    QString m_fileName;
    QString m_title;
    QPluginLoader m_loader;
    QObject *m_instance = nullptr;
};

} // namespace corvalind
