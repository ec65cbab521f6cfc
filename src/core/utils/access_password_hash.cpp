/*
 * Turns a password into a self-describing text and checks passwords against such texts. Hashing
 * draws a fresh random salt, so the same password gives a different text each time. Verifying
 * takes the iteration count and the salt from the stored text, so existing records still verify
 * after kIterations changes.
 */
#include "core/utils/access_password_hash.h"

#include <QByteArray>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QStringList>

namespace corvalind {

namespace {

constexpr int kIterations = 60000;
constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;
const QString kScheme = QStringLiteral("pbkdf2-sha256");

// PBKDF2 with HMAC-SHA-256 (RFC 8018), one block: the key is as long as the hash.
QByteArray pbkdf2(const QByteArray &password, const QByteArray &salt, int iterations)
{
    QMessageAuthenticationCode mac(QCryptographicHash::Sha256, password);
    mac.addData(salt);
    // The block number 1 as four big-endian bytes. The length is given because the literal starts
    // with NUL, which would otherwise end it at once.
    mac.addData(QByteArray("\x00\x00\x00\x01", 4));
    QByteArray block = mac.result();
    QByteArray key = block;
    for (int i = 1; i < iterations; ++i) {
        // Clears the message but keeps the password as the HMAC key.
        mac.reset();
        mac.addData(block);
        block = mac.result();
        for (int j = 0; j < key.size(); ++j)
            key[j] = char(key[j] ^ block[j]);
    }
    return key;
}

// Collects differences over the whole of a without an early exit; unequal lengths count as a
// difference, and a shorter b is read as if padded with zeros.
bool sameBytes(const QByteArray &a, const QByteArray &b)
{
    unsigned difference = unsigned(a.size() ^ b.size());
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= unsigned(char(a[i] ^ (i < b.size() ? b[i] : char(0))));
    return difference == 0;
}

} // namespace

QString hashAccessPassword(const QString &password)
{
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    // Fills whole 32-bit words, 16 / 4 = 4 of them, so kSaltBytes must stay a multiple of 4 or the
    // last bytes would remain uninitialized.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), kSaltBytes / 4);
    const QByteArray key = pbkdf2(password.toUtf8(), salt, kIterations);
    static_assert(kKeyBytes == 32, "one block of SHA-256");
    return QStringList{kScheme, QString::number(kIterations), QString::fromLatin1(salt.toBase64()),
                       QString::fromLatin1(key.toBase64())}
        .join(QLatin1Char('$'));
}

bool isHashedAccessPassword(const QString &stored)
{
    const QStringList parts = stored.split(QLatin1Char('$'));
    return parts.size() == 4 && parts[0] == kScheme;
}

bool verifyAccessPassword(const QString &password, const QString &stored)
{
    if (stored.isEmpty() || password.isEmpty())
        return false;
    if (!isHashedAccessPassword(stored))
        return sameBytes(password.toUtf8(), stored.toUtf8());
    const QStringList parts = stored.split(QLatin1Char('$'));
    bool number = false;
    const int iterations = parts[1].toInt(&number);
    // The upper bound limits how long a damaged record can keep the caller computing.
    if (!number || iterations < 1 || iterations > 10'000'000)
        return false;
    const QByteArray salt = QByteArray::fromBase64(parts[2].toLatin1());
    const QByteArray key = QByteArray::fromBase64(parts[3].toLatin1());
    return sameBytes(pbkdf2(password.toUtf8(), salt, iterations), key);
}

} // namespace corvalind
