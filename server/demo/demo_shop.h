#pragma once

#include <QString>

namespace corvalind::server {

class CorvalindServer;

struct DemoLogin
{
    QString email;
    QString password;
    QString storeId;
    bool created = false; // false: an earlier start made the shop and it was reused
};

// The demo shop of `corvalind-server --demo`: made once with its owner, team, database, store document and a
// small German catalogue with customers and jobs; later starts reuse it. The owner's password is random and
// lands, with the e-mail, in <dataFolder>/demo-login.txt readable by the owner of the file only.
DemoLogin ensureDemoShop(CorvalindServer &server, const QString &dataFolder);

// Reads demo-login.txt back (what ./run and tests need); empty fields when the file is missing.
DemoLogin readDemoLogin(const QString &dataFolder);

} // namespace corvalind::server
