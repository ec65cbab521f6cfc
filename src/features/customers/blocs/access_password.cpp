/*
 * Builds the password by drawing each character independently with bounded(), whose upper limit is
 * exclusive, so every index from 0 to alphabet.size() - 1 stays valid.
 */
#include "features/customers/blocs/access_password.h"

#include <QRandomGenerator>

namespace corvalind {

QString generateAccessPassword()
{
    static const QString alphabet = QStringLiteral("abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789");
    QRandomGenerator *random = QRandomGenerator::system();
    QString password;
    password.reserve(kAccessPasswordLength);
    for (int i = 0; i < kAccessPasswordLength; ++i)
        password.append(alphabet.at(int(random->bounded(quint32(alphabet.size())))));
    return password;
}

} // namespace corvalind
