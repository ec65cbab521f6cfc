#pragma once

#include "server/demo/demo_login.h"

#include <QString>

namespace corvalind::server {

class CorvalindServer;

// The demo shop of `corvalind-server --demo`: made once with its owner, team, database, store document (still
// in its first run), the statuses every new shop gets and a small German catalogue (devices with fault prices,
// faults, conditions, manufacturers); later starts reuse it. corvalind-demo-seed finishes the first run and
// adds the customers and jobs through the application's repositories, as a user's saves would. The owner's
// password is random and lands, with the e-mail, in <dataFolder>/demo-login.txt readable by the owner of the
// file only. Servers of a chain share one demo shop: only the server that made it holds its login, and the
// password comes back empty on the others.
DemoLogin ensureDemoShop(CorvalindServer &server, const QString &dataFolder);

} // namespace corvalind::server
