#pragma once

#include "core/utils/json.h"
#include "support/raw_http.h"
#include "support/server_process.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <optional>
#include <string>
#include <vector>

namespace corvalind::testing {

// Where the server keeps its documents: its own SQLite file, or a database of the program's PostgreSQL cluster (and
// a folder of file contents) as a chain's servers share one.
enum class Store { sqlite, postgresql };

// "SQLite" or "PostgreSQL", for test and figure names.
std::string storeName(Store store);

// The package the CSV import uploads: `rows` conditions without ids, short rows; or a backup's, whose records name
// their ids.
QByteArray conditionsPackage(int rows, bool withIds = false);

// The real server program started as a process on a data folder with one shop, so it can be killed and measured,
// and the shop's owner signed in. On PostgreSQL without an installed cluster nothing starts (`session` stays
// empty): the caller skips.
class ShopProcess
{
public:
    // `program`: the server's executable.
    ShopProcess(QString program, Store store);

    struct Shop
    {
        QString databaseId;
        QString storeId;
        QString email;

        QString signIn(RawHttp &http) const;
    };

    // A shop of its own with its owner, made by the server's administration command on the same data; on a
    // chain's database also beside the running server, as another server of the chain would.
    Shop createShop(const QString &name, const QString &email);
    void start();
    quint16 port() const { return m_process->port(); }
    // SIGKILL: no shutdown code runs.
    void kill() { m_process->kill(); }
    // The server's anonymous memory (its heap, not the mapped store file), in kB.
    qint64 anonymousMemory() const;

    // A package uploaded into the record-package bucket as the owner; its file id, empty when refused.
    std::string upload(const QByteArray &package);
    // Starts a run of the record-package function for the shop, as an asynchronous execution with the shop's
    // store id in its body; the execution's id, empty when refused.
    std::string startRun(Json body);
    // Uploads the package and starts its run as the application's CSV import does: overwriting, the suppliers kept,
    // the package removed after the run. The execution's id, empty when the upload or the run was refused.
    std::string startCsvImport(const QByteArray &package, const QString &runId);
    // The execution's status ("waiting", "processing", "completed", "failed").
    std::string status(const std::string &executionId);
    bool finished(const std::string &executionId);
    // Waits up to five minutes for the execution's end; whether it completed.
    bool awaitCompleted(const std::string &executionId);
    // What a finished execution answered, its "responseBody" read as JSON.
    Json answerOf(const std::string &executionId);
    QString executions() const;
    // A file of the record-package bucket as the owner downloads it.
    RawReply download(const std::string &fileId);

    // What another client of the shop asks most: its store document read, a new job of that id written and read
    // back. Each answer's status and wait.
    struct Answer
    {
        int status = 0;
        double ms = 0;
    };
    std::vector<Answer> clientRound(const QString &jobId);

private:
    static constexpr const char *kPassword = "ulm-pass-123";
    QString m_program;
    QTemporaryDir m_folder;
    QTemporaryDir m_contents;
    QStringList m_storeOptions; // besides the data folder and the port
    std::optional<ServerProcess> m_process;

public:
    QString databaseId;
    QString storeId;
    RawHttp http;
    QString session;
};

} // namespace corvalind::testing
