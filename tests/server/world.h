#pragma once

#include "corvalind/backend_ids.h"
#include "support/raw_http.h"

namespace corvalind::testing {

// Two shops on one test server: a worker of shop A (not an administrator), shop A's owner and the owner of
// shop B, each signed in; the usual cast of the access tables.
struct World
{
    static constexpr const char *kJobs = backend_ids::collection::kJobs;
    static constexpr const char *kConditions = backend_ids::collection::kConditions;
    static constexpr const char *kBlockedStatuses = backend_ids::collection::kBlockedStatuses;
    static constexpr const char *kMainDatabase = backend_ids::database::kMain;
    static constexpr const char *kStores = backend_ids::collection::kStores;
    static constexpr const char *kImageQueue = backend_ids::collection::kImageDeletionQueue;
    static constexpr const char *kTemplateDatabase = backend_ids::database::kTemplate;
    static constexpr const char *kPublishedVersion = backend_ids::collection::kPublishedVersion;
    static constexpr const char *kLogoBucket = backend_ids::bucket::kLogo;
    static constexpr const char *kLetterPaperBucket = backend_ids::bucket::kLetterPaper;
    static constexpr const char *kPackagesBucket = backend_ids::bucket::kTemporaryAndRecordPackages;

    World();

    TestServer server;
    RawHttp http{server};
    TestShop shopA;
    TestShop shopB;
    QString workerA; // session of a non-admin member of A
    QString ownerA; // session of A's owner (admin)
    QString ownerB; // session of B's owner

    static QString documentsPath(const QString &database, const QString &collection);
    // One awaited execution of the function; its answer as JSON, null when the execution itself failed.
    Json runFunction(const char *functionId, const Json &body, const QString &session);
    RawReply upload(const QString &session, const QString &bucket, const QString &fileName, const QByteArray &bytes,
                    const QString &fileId = QStringLiteral("unique()"), Headers extra = {});
    // Uploads as the SDKs do: one request up to 5 MiB, else 5 MiB chunks with Content-Range and X-Appwrite-ID.
    RawReply uploadChunked(const QString &session, const QString &bucket, const QString &fileName,
                           const QByteArray &bytes);
};

} // namespace corvalind::testing
