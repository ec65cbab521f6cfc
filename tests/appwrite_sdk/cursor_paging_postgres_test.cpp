// The official SDK's cursor paging check (cursor_paging.test.js) against corvalind-server started as a program on
// a database of this program's throwaway PostgreSQL cluster: what a server of a chain answers a program written
// against the service. The check itself runs in Node; this program only gives it the database and its verdict.

#include "support/postgres_test.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

namespace corvalind::testing {
namespace {

// What the check ends with where the SDK is not installed (tests/appwrite_sdk/node_modules).
constexpr int kSdkMissing = 77;

class SdkCursorPaging : public PostgresTest
{ };

TEST_F(SdkCursorPaging, WalksEveryPageOfAServerOnPostgres)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("CORVALIND_SERVER_EXE"), QStringLiteral(CORVALIND_SERVER_EXE));
    environment.insert(QStringLiteral("CORVALIND_SERVER_DATABASE"), m_uri);
    // The check starts a server of its own; another instance named in the environment is not what this asks.
    environment.remove(QStringLiteral("CORVALIND_APPWRITE_ENDPOINT"));
    QProcess check;
    check.setProcessEnvironment(environment);
    check.setWorkingDirectory(QStringLiteral(CORVALIND_APPWRITE_SDK_DIR));
    check.setProcessChannelMode(QProcess::ForwardedChannels);
    check.start(QStringLiteral(CORVALIND_NODE), {QStringLiteral("cursor_paging.test.js")});
    ASSERT_TRUE(check.waitForFinished(-1)) << check.errorString().toStdString();
    ASSERT_EQ(check.exitStatus(), QProcess::NormalExit) << "the check crashed";
    if (check.exitCode() == kSdkMissing)
        GTEST_SKIP() << "the official SDK is not installed: scripts/install-deps installs it (npm ci)";
    EXPECT_EQ(check.exitCode(), 0) << "the check failed; its output is above";
}

} // namespace
} // namespace corvalind::testing
