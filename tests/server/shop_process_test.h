#pragma once

#include "support/postgres_cluster.h"
#include "support/shop_process.h"

#include <gtest/gtest.h>

#include <string>

namespace corvalind::testing {

// A test against the server's program on either store (CORVALIND_SERVER_EXE), skipped on PostgreSQL where no
// cluster can run.
class ShopProcessTest : public ::testing::TestWithParam<Store>
{
protected:
    void SetUp() override
    {
        if (GetParam() == Store::postgresql) {
            if (const QString missing = PostgresCluster::unavailable(); !missing.isEmpty())
                GTEST_SKIP() << missing.toStdString();
        }
    }

    ShopProcess m_server{QStringLiteral(CORVALIND_SERVER_EXE), GetParam()};
};

inline std::string storeParamName(const ::testing::TestParamInfo<Store> &store) { return storeName(store.param); }

} // namespace corvalind::testing
