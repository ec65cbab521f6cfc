#pragma once

#include <QString>

namespace corvalind {

// The passwords of the installation's built-in sender and support mail accounts, loaded at start-up from
// the installation's config folder (never compiled in). Empty until start-up set them. The mail code never
// reads them here: whoever builds its settings hands them in. Never log or show them.
const QString &updateCorvalindPassword();
const QString &errorCorvalindPassword();
void setMailAccountPasswords(const QString &update, const QString &error);

} // namespace corvalind
