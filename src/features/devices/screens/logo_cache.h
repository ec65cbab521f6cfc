#pragma once

#include <QImage>
#include <QString>

#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace corvalind {

// Manufacturer logos by their web address, kept in a folder of the installation: a logo read once is taken
// from disk afterwards, without a request. Only http and https addresses are fetched; an answer that is not
// an image, larger than kMaxBytes or slower than the time limit gives none, and nothing is stored for it.
class LogoCache
{
public:
    static constexpr qint64 kMaxBytes = 5 * 1024 * 1024;
    static constexpr int kTimeoutMs = 15000;

    explicit LogoCache(QString folder);
    ~LogoCache();
    LogoCache(const LogoCache &) = delete;
    LogoCache &operator=(const LogoCache &) = delete;

    // The logo at the address; none when it cannot be had.
    QCoro::Task<std::optional<QImage>> load(QString address);
    // The file a logo of that address is kept in: named by a hash of the address, never by outside text.
    QString fileFor(const QString &address) const;

    // The cache of this installation (its application-support folder).
    static std::shared_ptr<LogoCache> installation();

private:
    QString m_folder;
    std::unique_ptr<QNetworkAccessManager> m_network;
};

} // namespace corvalind
