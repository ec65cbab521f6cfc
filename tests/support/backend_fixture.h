#pragma once

#include "appwrite/client.h"
#include "appwrite/exception.h"
#include "corvalind/backend_ids.h"
#include "support/await_task.h"
#include "support/test_server.h"

#include <gtest/gtest.h>

#include <memory>

namespace corvalind::testing {

// One local server for a whole suite: shop A (owner, worker), shop B (owner) and a signed-in user
// without any shop, each with a client of their own, plus a guest client.
class BackendSuite : public ::testing::Test
{
public:
    static constexpr const char *kJobs = backend_ids::collection::kJobs;
    static constexpr const char *kConditions = backend_ids::collection::kConditions;
    static constexpr const char *kLetterPaperBucket = backend_ids::bucket::kLetterPaper;
    static constexpr const char *kTemporaryBucket = backend_ids::bucket::kTemporaryAndRecordPackages;
    static constexpr const char *kPassword = "geheim-123";

    static void SetUpTestSuite();
    static void TearDownTestSuite();

    static appwrite::ClientSettings settings(const QString &sessionFile = {});
    static std::unique_ptr<appwrite::Client> signedIn(const QString &email,
                                                      const QString &password = QString::fromLatin1(kPassword));

    struct World
    {
        TestServer server;
        TestShop shopA;
        TestShop shopB;
        QString workerEmail;
        QString lonerEmail;
        std::unique_ptr<appwrite::Client> guest;
        std::unique_ptr<appwrite::Client> ownerA;
        std::unique_ptr<appwrite::Client> workerA;
        std::unique_ptr<appwrite::Client> ownerB;
        std::unique_ptr<appwrite::Client> loner;
    };
    static World *world;
};

// Runs `call` and gives the failure's code and type; {0, ""} when it succeeded.
template <typename Task>
std::pair<int, QString> failureOf(Task &&task)
{
    try {
        await(std::forward<Task>(task));
        return {0, QString()};
    } catch (const appwrite::AppwriteException &error) {
        return {error.code(), error.type()};
    }
}

} // namespace corvalind::testing
