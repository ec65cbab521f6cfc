#pragma once

#include "server/functions/function_registry.h"
#include "server/functions/record_packages/backup_parts.h"
#include "server/functions/shop_mail/shop_mail.h"
#include "server/http/api.h"
#include "server/http/http_server.h"
#include "server/realtime/realtime_hub.h"
#include "server/services/provisioning.h"

#include <QHostAddress>
#include <QObject>

#include <memory>

class QWebSocketServer;

namespace corvalind::server {

class AccountingTokens;
namespace back_office {
class KioskDoor;
class VisitorLimits;
} // namespace back_office
class BulkWriter;
class WorkerThreads;
class ChangeRelay;
class FunctionsService;
class ImageDeletionQueue;
class ImportRuns;
class SharedDatabase;

// The whole local backend over one data folder: the store file, the file contents, the services and,
// once listen() was called, the HTTP endpoint.
//
// Given a PostgreSQL database (a postgresql:// URI), the server is one of a chain sharing it: the documents, the
// accounts, the files' metadata, the attempt limits and the executions are kept there, and document changes travel
// to the other servers' realtime clients through it. The files' contents go to `filesFolder` (the data folder's
// "files" when empty), which every server of a chain must share. Its imports and restores go through a bulk writer
// with a PostgreSQL connection of its own.
class CorvalindServer
{
public:
    // Throws PgError when the shared database cannot be reached.
    explicit CorvalindServer(const QString &dataFolder, const QString &sharedDatabase = {},
                             const QString &filesFolder = {});
    ~CorvalindServer();

    // Returns the port (a free one for port 0); 0 when the address cannot be bound.
    quint16 listen(const QHostAddress &address = QHostAddress::LocalHost, quint16 port = 0);
    void close();

    // Take effect on the next listen(). Both connection caps are lowered to what the process may open.
    void setHttpLimits(const HttpLimits &limits) { m_httpLimits = limits; }
    void setRealtimeLimits(const RealtimeLimits &limits) { m_realtimeLimits = limits; }
    void setMaxRealtimeConnections(int count) { m_realtimeLimits.maxConnections = count; }
    // Web origins allowed besides the loopback ones and the server's own address (see Api::setAllowedOrigins).
    void setAllowedOrigins(QStringList origins) { m_allowedOrigins = std::move(origins); }
    // A TLS proxy on this machine passes the requests on: one that comes over the loopback is the caller's whose
    // address the proxy names last in X-Forwarded-For, so that the limits per address count callers, not the proxy.
    void setBehindTlsProxy(bool behind) { m_behindTlsProxy = behind; }
    // The size of a backup's parts and how large a backup may be; takes effect at the next backup or restore.
    void setBackupLimits(const BackupLimits &limits) { m_backupLimits = limits; }
    HttpServer *http() { return m_http.get(); }
    // Where the files' contents are kept: the data folder's "files", or the chain's shared folder.
    const QString &contentsFolder() const { return m_contentsFolder; }

    const QString &projectId() const { return m_projectId; }
    Provisioning &provisioning() { return *m_provisioning; }
    AccountService &accounts() { return *m_accounts; }
    // The documents, wherever they are kept.
    DocumentStorage &storage() { return *m_store; }
    // The SQLite side of a server without a shared database (std::logic_error on one with it).
    DocumentStore &documents();
    SqliteDatabase &database();
    // The shared database's connection on the event loop (std::logic_error without one).
    SharedDatabase &shared();
    bool sharesDatabase() const { return m_shared != nullptr; }
    ChangeHub &changes() { return m_changes; }
    UserEventHub &userEvents() { return m_userEvents; }
    FunctionRegistry &functions() { return m_functionRegistry; }
    FunctionsService &executions() { return *m_functions; }
    RealtimeHub &realtime() { return *m_realtime; }
    DocumentsService &databases() { return *m_documents; }
    // Where imports and restores write; tests hold it to see a run that waits for its turn.
    BulkWriter &bulkWriter();
    ImageDeletionQueue &imageDeletions() { return *m_imageDeletions; }
    AccountingTokens &accountingTokens() { return *m_accountingTokens; }
    // Read at each mail the shop mail function sends; tests trust their own mail server's CA here.
    ShopMailSettings &shopMailSettings() { return m_shopMail; }
    // What the functions served without sign-in count of failed tries and intakes, per visitor and per target.
    const back_office::VisitorLimits &visitorLimits() const { return *m_visitorLimits; }

private:
    QCoro::Task<HttpResponse> answer(HttpRequest request);
    void makeStores(const ProjectSchema &schema, const QString &storeFile, const QString &contentsFolder);

    QString m_projectId;
    QString m_contentsFolder;
    std::unique_ptr<SharedDatabase> m_shared; // before everything made on it
    std::unique_ptr<SqliteDatabase> m_db; // none on a shared database
    std::unique_ptr<DocumentStorage> m_store;
    DocumentStore *m_sqliteStore = nullptr; // m_store on SQLite
    std::unique_ptr<back_office::KioskDoor> m_kioskDoor;
    std::unique_ptr<back_office::VisitorLimits> m_visitorLimits;
    std::unique_ptr<AccountService> m_accounts;
    std::unique_ptr<FilesService> m_files;
    ChangeHub m_changes;
    UserEventHub m_userEvents;
    std::unique_ptr<DocumentsService> m_documents;
    std::unique_ptr<Provisioning> m_provisioning;
    std::unique_ptr<Api> m_api;
    FunctionRegistry m_functionRegistry;
    std::unique_ptr<FunctionsService> m_functions;
    std::unique_ptr<ImportRuns> m_importRuns;
    std::unique_ptr<BulkWriter> m_bulkWriter; // before the services it writes through go
    std::unique_ptr<WorkerThreads> m_backupReader; // the same for the backups' reads
    std::unique_ptr<ImageDeletionQueue> m_imageDeletions;
    std::unique_ptr<RealtimeHub> m_realtime;
    std::unique_ptr<ChangeRelay> m_relay; // goes before the hub of changes it listens to
    std::shared_ptr<AccountingTokens> m_accountingTokens;
    HttpLimits m_httpLimits;
    BackupLimits m_backupLimits;
    ShopMailSettings m_shopMail;
    RealtimeLimits m_realtimeLimits;
    QStringList m_allowedOrigins;
    bool m_behindTlsProxy = false;
    std::unique_ptr<QWebSocketServer> m_webSockets;
    std::unique_ptr<HttpServer> m_http;
};

} // namespace corvalind::server
