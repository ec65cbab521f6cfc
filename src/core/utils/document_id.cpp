#include "core/utils/document_id.h"

#include "core/utils/clock.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <array>
#include <mutex>
#include <unordered_set>

namespace corvalind {

namespace {

// Random words from the system's generator, fetched many at a time: an import names thousands of documents,
// and a system call per id cost more than writing them. Every word still comes from the system's source, so
// an id says nothing of the next one.
class RandomWords
{
public:
    quint64 next()
    {
        if (m_used == m_words.size()) {
            QRandomGenerator::system()->fillRange(m_words.data(), m_words.size());
            m_used = 0;
        }
        return m_words[m_used++];
    }

private:
    std::array<quint64, 256> m_words{};
    std::size_t m_used = m_words.size();
};

// The random parts handed out in the current millisecond, by every thread of the process. An id has 38 random bits
// (the microseconds and the tail), so 10,000 ids of one millisecond (an import, or a test's fixed clock) would
// repeat one with a chance of about 2·10⁻⁴; a repeat is drawn again, and the process never names two documents
// alike. The set is emptied when the millisecond changes, so it holds only the ids of one millisecond.
class ThisMillisecond
{
public:
    bool claim(qint64 millis, quint64 randomPart)
    {
        const std::lock_guard lock(m_mutex);
        if (millis != m_millis) {
            m_millis = millis;
            m_claimed.clear();
        }
        return m_claimed.insert(randomPart).second;
    }

private:
    std::mutex m_mutex;
    qint64 m_millis = -1;
    std::unordered_set<quint64> m_claimed;
};

constexpr int kTimeDigits = 13;
constexpr int kRandomDigits = 7;
constexpr quint64 kRandomMask = (quint64(1) << (4 * kRandomDigits)) - 1;

} // namespace

bool isValidDocumentId(const QString &id)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]{0,35}$"));
    return pattern.match(id).hasMatch();
}

QString newSecret()
{
    quint32 words[4];
    QRandomGenerator::system()->fillRange(words);
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(words), sizeof(words)).toHex());
}

QString newDocumentId()
{
    thread_local RandomWords random;
    static ThisMillisecond thisMillisecond;
    const qint64 millis = Clock::nowUtc().toMSecsSinceEpoch();
    quint64 word = 0;
    quint64 microsInMillis = 0;
    do {
        word = random.next();
        microsInMillis = (word >> 32) % 1000;
    } while (!thisMillisecond.claim(millis, microsInMillis << (4 * kRandomDigits) | (word & kRandomMask)));
    const qint64 micros = millis * 1000 + qint64(microsInMillis);
    static constexpr char16_t kDigits[] = u"0123456789abcdef";
    QString id(kTimeDigits + kRandomDigits, Qt::Uninitialized);
    QChar *out = id.data();
    // The lowest 13 hex digits of the time, leading zeros kept, then 28 random bits.
    for (int i = kTimeDigits - 1; i >= 0; --i)
        out[i] = QChar(kDigits[(quint64(micros) >> (4 * (kTimeDigits - 1 - i))) & 0xf]);
    const quint64 tail = word & kRandomMask;
    for (int i = 0; i < kRandomDigits; ++i)
        out[kTimeDigits + i] = QChar(kDigits[(tail >> (4 * (kRandomDigits - 1 - i))) & 0xf]);
    return id;
}

} // namespace corvalind
