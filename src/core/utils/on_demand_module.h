#pragma once

#include <QPluginLoader>
#include <QString>
#include <QStringList>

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
        return static_cast<Interface *>(openInterface(qobject_interface_iid<Interface *>()));
    }

private:
    // The module's instance cast to the interface of `iid`.
    void *openInterface(const char *iid);

    QStringList m_folders;
    QString m_fileName;
    QString m_title;
    QPluginLoader m_loader;
    void *m_interface = nullptr;
};

} // namespace corvalind
