#pragma once

#include "bloc/bloc.h"
#include "repositories/partner_repository/models/partner_connection.h"

#include <QList>

#include <QString>
#include <chrono>

#include <memory>
#include <optional>
#include <variant>

namespace corvalind {

class PartnerRepository;

enum class PartnerStatus { loading, success, failure };

struct PartnerState
{
    // The stored connections; empty while the shop has none.
    QList<PartnerConnection> partnerConnections;
    // German text of the last failed load, for the screens to show; none after a good load.
    std::optional<QString> message;
    PartnerStatus status = PartnerStatus::loading;
    // The connections of the state this one follows: a connection in partnerConnections but not here is new.
    QList<PartnerConnection> previousConnections;
    // The partners the shop may connect.
    QList<PartnerConfiguration> availablePartners;
    // A sign-in was started and its connection has not arrived yet: no second one is started meanwhile, each
    // would leave a pending sign-in of its own.
    bool signInPending = false;

    // The first connection made with `configuration`, or none.
    std::optional<PartnerConnection> connectionFor(const PartnerConfiguration &configuration) const;

    bool operator==(const PartnerState &) const = default;
};

namespace partner {

struct PartnerSubscribe
{ };
struct LoadPartnerConnections
{ };
// Connects the partner when it is not connected, else disconnects it.
struct AddRemovePartner
{
    PartnerConfiguration configuration;
};
struct StartLogin
{
    PartnerConfiguration configuration;
};
struct RemovePartner
{
    PartnerConfiguration configuration;
};
// The started sign-in was given up: its pending record no longer takes a code.
struct SignInExpired
{
    quint64 attempt = 0;
};

inline const QString kConnectionsNotLoaded = QStringLiteral("Die Partneranbindungen konnten nicht geladen werden.");
inline const QString kNotAdded = QStringLiteral("Partneranbindung konnte nicht hinzugefügt werden ");
inline const QString kNotRemoved = QStringLiteral("Partneranbindung konnte nicht getrennt werden ");

} // namespace partner

using PartnerEvent = std::variant<partner::PartnerSubscribe, partner::LoadPartnerConnections, partner::AddRemovePartner,
                                  partner::StartLogin, partner::RemovePartner, partner::SignInExpired>;

// The shop's connections to the accounting service, for every page of the signed-in user: editors bind
// their customer and invoice repositories to the connection they find here when they open.
class PartnerBloc : public Bloc<PartnerEvent, PartnerState>
{
public:
    explicit PartnerBloc(std::shared_ptr<PartnerRepository> partners,
                         QList<PartnerConfiguration> available = {PartnerConfiguration::lexoffice()});

    // How long a started sign-in keeps "Verbinden" off: as long as its pending record takes a code.
    static constexpr std::chrono::minutes kSignInLifetime{15};
    void setSignInLifetime(std::chrono::milliseconds lifetime) { m_signInLifetime = lifetime; }

private:
    void onPartnerSubscribe(const partner::PartnerSubscribe &event);
    QCoro::Task<> onLoadPartnerConnections(partner::LoadPartnerConnections event);
    void onAddRemovePartner(const partner::AddRemovePartner &event);
    QCoro::Task<> onStartLogin(partner::StartLogin event);
    QCoro::Task<> onRemovePartner(partner::RemovePartner event);
    void onSignInExpired(const partner::SignInExpired &event);

    // A copy of the current state with the status, whose previous connections are the current ones.
    PartnerState next(PartnerStatus status) const;

    std::shared_ptr<PartnerRepository> m_partners;
    bool m_following = false;
    std::chrono::milliseconds m_signInLifetime = kSignInLifetime;
    quint64 m_signInAttempt = 0;
};

} // namespace corvalind
