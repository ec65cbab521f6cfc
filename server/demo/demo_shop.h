#pragma once

#include "server/demo/demo_login.h"

#include <QString>

namespace corvalind::server {

class CorvalindServer;

// The demo shop of `corvalind-server --demo`: made once with its owner, team, database, store document and a
// small German catalogue (devices, faults, conditions, statuses); later starts reuse it. Its customers and
// jobs come from corvalind-demo-seed, which saves them through the application's repositories as a user does. The
// owner's password is random and lands, with the e-mail, in <dataFolder>/demo-login.txt readable by the owner of the
// file only.
DemoLogin ensureDemoShop(CorvalindServer &server, const QString &dataFolder);

} // namespace corvalind::server
