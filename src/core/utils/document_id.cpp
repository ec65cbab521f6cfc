#include "core/utils/document_id.h"

#include "core/utils/clock.h"

#include <QRandomGenerator>

#include <array>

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

constexpr int kTimeDigits = 13;
constexpr int kRandomDigits = 7;
constexpr quint64 kRandomMask = (quint64(1) << (4 * kRandomDigits)) - 1;

} // namespace

QString newDocumentId()
{
    thread_local RandomWords random;
    const quint64 word = random.next();
    const qint64 micros = Clock::nowUtc().toMSecsSinceEpoch() * 1000 + qint64((word >> 32) % 1000);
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
