/*
 * Loads images by web address, from a folder first and from the network otherwise. An answer is
 * written to the folder only after it has decoded as an image, and its bytes are kept as received.
 * installation hands the same instance to all who hold it at the same time.
 */
#include "features/devices/screens/logo_cache.h"

#include "core/utils/app_paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QUrl>

#include <qcoro/qcoronetworkreply.h>

namespace corvalind {

namespace {

// A reply must not be deleted inside its own signal handling, and load can resume from there, so
// deletion is left to the event loop.
struct DeleteLater
{
    void operator()(QNetworkReply *reply) const { reply->deleteLater(); }
};

std::optional<QImage> imageOf(const QByteArray &bytes)
{
    QImage image;
    if (bytes.isEmpty() || !image.loadFromData(bytes))
        return std::nullopt;
    return image;
}

} // namespace

LogoCache::LogoCache(QString folder)
    : m_folder(std::move(folder))
    , m_network(std::make_unique<QNetworkAccessManager>())
{ }

LogoCache::~LogoCache() = default;

std::shared_ptr<LogoCache> LogoCache::installation()
{
    // Being weak, this does not keep the cache alive: after the last holder lets go, the next call
    // builds a new one on the same folder.
    static std::weak_ptr<LogoCache> shared;
    std::shared_ptr<LogoCache> cache = shared.lock();
    if (!cache) {
        cache = std::make_shared<LogoCache>(QDir(AppPaths::applicationSupport()).filePath(QStringLiteral("logos")));
        shared = cache;
    }
    return cache;
}

QString LogoCache::fileFor(const QString &address) const
{
    // Trimmed as in load, so blanks around an address do not lead to a second file. The hex digest
    // is 64 characters long whatever the length of the address.
    const QByteArray hash = QCryptographicHash::hash(address.trimmed().toUtf8(), QCryptographicHash::Sha256).toHex();
    return QDir(m_folder).filePath(QString::fromLatin1(hash));
}

// The cache must outlive the task, because m_folder is read again after the wait.
QCoro::Task<std::optional<QImage>> LogoCache::load(QString address)
{
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https"))
        co_return std::nullopt;
    const QString path = fileFor(address);
    QFile stored(path);
    if (stored.open(QIODevice::ReadOnly)) {
        // A stored file that no longer decodes falls through to the network and is replaced by a
        // good answer.
        if (std::optional<QImage> image = imageOf(stored.readAll()))
            co_return image;
    }
    QNetworkRequest request(url);
    request.setTransferTimeout(kTimeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    std::unique_ptr<QNetworkReply, DeleteLater> reply(m_network->get(request));
    // Aborting ends the wait below with an error, so an answer that grows too large takes the same
    // way out as a failed request.
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(), [raw = reply.get()](qint64 received) {
        if (received > kMaxBytes)
            raw->abort();
    });
    co_await reply.get();
    if (reply->error() != QNetworkReply::NoError)
        co_return std::nullopt;
    const QByteArray bytes = reply->readAll();
    std::optional<QImage> image = imageOf(bytes);
    if (!image)
        co_return std::nullopt;
    QDir().mkpath(m_folder);
    // QSaveFile puts the new content in place only on commit, so an interrupted write leaves no
    // half file. A failure to store is not reported; the image is returned all the same.
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(bytes);
        file.commit();
    }
    co_return image;
}

} // namespace corvalind
