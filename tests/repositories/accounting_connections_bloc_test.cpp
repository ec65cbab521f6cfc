#include "accounting_fixture.h"

#include "appwrite/account.h"
#include "bloc/testing/bloc_recorder.h"
#include "features/shell/blocs/partner_bloc.h"

namespace corvalind {
namespace {

using namespace Qt::StringLiterals;
using testing::AccountingTest;
using testing::await;
using testing::waitUntil;

class PartnerBlocTest : public AccountingTest
{
protected:
    void TearDown() override
    {
        if (m_bloc)
            m_bloc->close();
        AccountingTest::TearDown();
    }
    std::shared_ptr<PartnerBloc> m_bloc;
};

// Every page reads the connections from here: a sign-in or a removal elsewhere reaches the state without a
// reload by hand, and a failed reload keeps what was known and says so in German.
TEST_F(PartnerBlocTest, FollowsConnectionsMadeAndRemovedElsewhere)
{
    std::shared_ptr<AppwritePartnerRepository> followed = partnerRepository();
    m_bloc = std::make_shared<PartnerBloc>(followed);
    m_bloc->add(partner::PartnerSubscribe{});
    m_bloc->add(partner::LoadPartnerConnections{});
    ASSERT_TRUE(waitForIdle(m_bloc));
    EXPECT_TRUE(m_bloc->state().partnerConnections.isEmpty());
    EXPECT_EQ(m_bloc->state().connectionFor(configuration()), std::nullopt);
    waitUntil([] { return false; }, 300); // the subscription is in place

    auto elsewhere = partnerRepository();
    const PartnerConnection connection = connect(*elsewhere);
    ASSERT_TRUE(waitUntil([&] { return m_bloc->state().partnerConnections.size() == 1; }));
    ASSERT_TRUE(m_bloc->state().connectionFor(configuration()).has_value());
    EXPECT_EQ(m_bloc->state().connectionFor(configuration())->id, connection.id);
    EXPECT_EQ(m_bloc->state().message, std::nullopt);

    await(elsewhere->removePartner(configuration(), connection));
    ASSERT_TRUE(waitUntil([&] { return m_bloc->state().partnerConnections.isEmpty(); }));

    const PartnerConnection again = connect(*elsewhere);
    ASSERT_TRUE(waitUntil([&] { return m_bloc->state().partnerConnections.size() == 1; }));
    await(appwrite::Account(client()).deleteSession(u"current"_s));
    m_bloc->add(partner::LoadPartnerConnections{});
    ASSERT_TRUE(waitUntil([&] { return m_bloc->state().message.has_value(); }));
    EXPECT_EQ(m_bloc->state().message, partner::kConnectionsNotLoaded);
    ASSERT_EQ(m_bloc->state().partnerConnections.size(), 1);
    EXPECT_EQ(m_bloc->state().partnerConnections.first().id, again.id);
}

// Once the browser is asked to sign in, the page waits for it and not for the server: this holds without a
// realtime channel, which may not be in place yet.
TEST_F(PartnerBlocTest, AStartedSignInLeavesTheLoadingStateWithoutRealtime)
{
    m_bloc = std::make_shared<PartnerBloc>(partnerRepository(), QList<PartnerConfiguration>{configuration()});
    m_bloc->add(partner::LoadPartnerConnections{});
    ASSERT_TRUE(waitForIdle(m_bloc));
    m_bloc->add(partner::StartLogin{configuration()});
    ASSERT_TRUE(waitUntil([&] { return m_bloc->state().signInPending; }));
    EXPECT_TRUE(waitUntil([&] { return m_bloc->state().status == PartnerStatus::success; }, 5000));
    EXPECT_TRUE(m_bloc->state().signInPending);
    EXPECT_EQ(m_bloc->state().message, std::nullopt);
}

} // namespace
} // namespace corvalind
