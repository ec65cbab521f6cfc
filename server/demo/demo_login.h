#pragma once

#include <QString>

namespace corvalind::server {

struct DemoLogin
{
    QString email;
    QString password;
    QString storeId;
    bool created = false; // false: an earlier start made the shop and it was reused
};

// <dataFolder>/demo-login.txt, where `corvalind-server --demo` leaves the demo shop's login.
QString demoLoginPath(const QString &dataFolder);

// Reads demo-login.txt back (what ./run, the demo's seeding and tests need); empty fields when the file is
// missing.
DemoLogin readDemoLogin(const QString &dataFolder);

} // namespace corvalind::server
