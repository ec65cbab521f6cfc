#pragma once

#include "support/postgres_test.h"
#include "support/raw_http.h"
#include "support/server_process.h"

#include "corvalind/backend_ids.h"

#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace corvalind::testing {

// Two server programs, each with a data folder of its own, on one database of the program's throwaway cluster, and
// one folder of file contents both mount. The shop is made through the first; its documents and accounts live in
// the database.
class ChainPairTest : public PostgresTest
{
protected:
    // Makes the shop through the first server's folder, then starts both servers. Check ready() first.
    void makeShopAndStart(const QString &shopName, const QString &owner, const QString &password)
    {
        int exitCode = -1;
        const QString created = runProgram(kServerProgram,
                                           QStringList{QStringLiteral("--data"), m_folderA.path()} + storeOptions() +
                                               QStringList{QStringLiteral("create-shop"), QStringLiteral("--name"),
                                                           shopName, QStringLiteral("--email"), owner},
                                           password.toUtf8() + '\n', &exitCode);
        ASSERT_EQ(exitCode, 0) << created.toStdString();
        m_databaseId = captured(created, QStringLiteral("database id"));
        m_teamId = captured(created, QStringLiteral("team id"));
        m_storeId = captured(created, QStringLiteral("store id"));
        ASSERT_FALSE(m_storeId.isEmpty()) << created.toStdString();
        m_a = start(m_folderA);
        m_b = start(m_folderB);
    }

    // The database and the shared folder of file contents, as every server of the chain is started with them.
    QStringList storeOptions() const
    {
        return {QStringLiteral("--database"), m_uri, QStringLiteral("--files"), m_contents.path()};
    }

    // On a free port unless told one.
    std::unique_ptr<ServerProcess> start(const QTemporaryDir &folder, quint16 port = 0) const
    {
        return std::make_unique<ServerProcess>(
            kServerProgram,
            QStringList{QStringLiteral("--data"), folder.path(), QStringLiteral("--port"), QString::number(port)} +
                storeOptions() + m_serverOptions);
    }

    static QString captured(const QString &output, const QString &label)
    {
        return QRegularExpression(label + QStringLiteral(": +(\\S+)")).match(output).captured(1);
    }

    inline static const QString kServerProgram = QStringLiteral(CORVALIND_SERVER_EXE);
    inline static const QString kChainProject = QString::fromLatin1(backend_ids::kProject);

    QTemporaryDir m_folderA;
    QTemporaryDir m_folderB;
    QTemporaryDir m_contents; // the files' contents, which both servers share
    QString m_databaseId;
    QString m_teamId;
    QString m_storeId;
    QStringList m_serverOptions; // besides data folder, port, database and contents
    std::unique_ptr<ServerProcess> m_a;
    std::unique_ptr<ServerProcess> m_b;
    RawHttp m_httpA{[this] { return m_a->endpoint(); }, kChainProject};
    RawHttp m_httpB{[this] { return m_b->endpoint(); }, kChainProject};
};

} // namespace corvalind::testing
