#pragma once

#include "support/postgres_cluster.h"

#include <gtest/gtest.h>

namespace corvalind::testing {

// A test on a database of its own in the program's throwaway PostgreSQL cluster; skipped, with the reason, where
// PostgreSQL is not installed. A fixture's own SetUp calls this one first and returns when it skipped or failed.
class PostgresTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (const QString missing = PostgresCluster::unavailable(); !missing.isEmpty())
            GTEST_SKIP() << missing.toStdString();
        QString whyNot;
        m_cluster = PostgresCluster::shared(&whyNot);
        ASSERT_NE(m_cluster, nullptr) << whyNot.toStdString();
        m_uri = m_cluster->createDatabase();
    }

    // Whether the set-up above left the test to run.
    bool ready() const { return !IsSkipped() && !HasFatalFailure(); }

    PostgresCluster *m_cluster = nullptr;
    QString m_uri;
};

} // namespace corvalind::testing
