#pragma once

#include "support/raw_http.h"

namespace corvalind::testing {

// Two shops on one test server: a worker of shop A (not an administrator), shop A's owner and the owner of
// shop B, each signed in; the usual cast of the access tables.
struct World
{
    static constexpr const char *jobs = "649f2f6c29dfd528f502";
    static constexpr const char *conditions = "649f34631f25ea2324dd";
    static constexpr const char *blockedStatuses = "689322a8000c7defc901";
    static constexpr const char *mainDatabase = "64c741cb705e9a41224f";
    static constexpr const char *stores = "64c7fbd7ed95c724eceb";
    static constexpr const char *imageQueue = "66101d4fd13810436fd5";
    static constexpr const char *templateDatabase = "65592e818b7ffb967059";
    static constexpr const char *publishedVersion = "65592e8920a4dc0a1638";
    static constexpr const char *logoBucket = "64ecdaa0d831c8495341";
    static constexpr const char *letterPaperBucket = "64c810ffcf6de4917b7c";
    static constexpr const char *packagesBucket = "656f30f0a7bb1fab4e66";

    World();

    TestServer server;
    RawHttp http{server};
    TestShop shopA;
    TestShop shopB;
    QString workerA; // session of a non-admin member of A
    QString ownerA; // session of A's owner (admin)
    QString ownerB; // session of B's owner

    static QString documentsPath(const QString &database, const QString &collection);
    RawReply upload(const QString &session, const QString &bucket, const QString &fileName, const QByteArray &bytes,
                    const QString &fileId = QStringLiteral("unique()"), Headers extra = {});
    // Uploads as the SDKs do: one request up to 5 MiB, else 5 MiB chunks with Content-Range and X-Appwrite-ID.
    RawReply uploadChunked(const QString &session, const QString &bucket, const QString &fileName,
                           const QByteArray &bytes);
};

} // namespace corvalind::testing
