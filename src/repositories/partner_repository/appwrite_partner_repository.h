#pragma once

#include "repositories/common/store_scope.h"
#include "repositories/partner_repository/partner_repo.h"

#include <QPointer>

#include <functional>

namespace corvalind {

class AppwritePartnerRepository : public PartnerRepository
{
public:
    // Opens an address in the user's browser; the application passes the desktop's, tests one that records.
    using UrlOpener = std::function<void(const QUrl &)>;

    explicit AppwritePartnerRepository(ScopePtr scope,
                                       QList<PartnerConfiguration> configurations = {PartnerConfiguration::lexoffice()},
                                       UrlOpener openUrl = {});
    ~AppwritePartnerRepository() override;

    QCoro::Task<QUrl> startLoginFlow(PartnerConfiguration configuration) override;
    QCoro::Task<PartnerConnection> refreshToken(PartnerConfiguration configuration,
                                                PartnerConnection connection) override;
    QCoro::Task<> removePartner(PartnerConfiguration configuration, PartnerConnection connection) override;
    QCoro::Task<> cancelAllLexofficeSubscriptions(PartnerConfiguration configuration,
                                                  PartnerConnection connection) override;
    RecordStream<PartnerConnection> *connectedPartners(std::optional<QString> useCase = std::nullopt) override;
    QCoro::Task<QList<PartnerConnection>> listAllConnections() override;
    void cancelSubscription() override;

    // 43 characters drawn by the system's secure generator, hashed with SHA-256, in Base64url with its
    // padding: 44 characters ending in "=".
    static QString generateCodeVerifier();
    // The challenge the sign-in page gets for a verifier: SHA-256 of the verifier without its padding, in
    // Base64url without padding. The token function sends that unpadded verifier with the code.
    static QString codeChallenge(const QString &verifier);
    // Random text for the sign-in's state, which the token function checks before it takes a code.
    static QString generateNonce();

    // Renew when the access token dies within this many seconds.
    static constexpr int kRenewalMarginSeconds = 300;

private:
    PartnerConnection readConnection(const Json &document) const;

    ScopePtr m_scope;
    QList<PartnerConfiguration> m_configurations;
    UrlOpener m_openUrl;
    QPointer<RecordStreamBase> m_stream;
};

} // namespace corvalind
