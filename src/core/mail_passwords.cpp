/*
 * Both texts live in one function-local static, built on first use; the getters return references
 * into it, so a later set shows through references already held.
 */
#include "core/mail_passwords.h"

namespace corvalind {

namespace {
struct Passwords
{
    QString update;
    QString error;
};

Passwords &passwords()
{
    static Passwords instance;
    return instance;
}
} // namespace

const QString &updateCorvalindPassword() { return passwords().update; }
const QString &errorCorvalindPassword() { return passwords().error; }

void setMailAccountPasswords(const QString &update, const QString &error)
{
    passwords().update = update;
    passwords().error = error;
}

} // namespace corvalind
