#pragma once

#include "repositories/common/store_scope.h"
#include "support/test_server.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

namespace corvalind::testing {

// The shop of a large workshop, far past the 5,000 at which the backend's offsets and totals stop: 100,000 jobs
// and 60,000 customers, on a local server of its own in a temporary folder. It is written the way a shop's own
// backup is restored (record packages in parts, read by the server's record-package function in one run), made at
// the first call of `largeShop()` and kept until the test program ends.
//
// Job i (0 ≤ i < kJobs) has the number kFirstJobNumber + i, so a higher number is a younger job; every tenth
// (i % 10 == 0) is archived. Its manufacturer is jobManufacturer(i) (Kestrel for i % 10 == 0, Nordlicht for 1 to 3,
// Fernwerk for the rest) and its model jobModel(i), one of seven words in turn. Customer i has the number
// kFirstCustomerNumber + i.
class LargeShop
{
public:
    static constexpr int kJobs = 100'000;
    static constexpr int kCustomers = 60'000;
    static constexpr int kFirstJobNumber = 100'000;
    static constexpr int kFirstCustomerNumber = 500'000;

    static QString jobManufacturer(int job);
    static QString jobModel(int job);
    static bool jobArchived(int job) { return job % 10 == 0; }
    // The manufacturers the jobs name, each with a device of its own in the catalogue.
    static QStringList manufacturers();

    TestServer &server() { return m_server; }
    const TestShop &shop() const { return m_shop; }
    // The owner's signed-in scope; every caller may use it (it holds no page of its own).
    const std::shared_ptr<StoreScope> &scope() const { return m_scope; }
    // How long writing the shop took, from the first package to the end of the server's run.
    std::chrono::milliseconds madeIn() const { return m_madeIn; }

private:
    friend LargeShop &largeShop();
    LargeShop();

    TestServer m_server;
    TestShop m_shop;
    std::shared_ptr<StoreScope> m_scope;
    std::chrono::milliseconds m_madeIn{};
};

// The one large shop of this test program, made at the first call (which prints how long that took).
LargeShop &largeShop();

} // namespace corvalind::testing
