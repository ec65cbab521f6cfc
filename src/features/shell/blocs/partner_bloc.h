#pragma once

#include "bloc/bloc.h"
#include "repositories/partner_repository/models/partner_connection.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

namespace corvalind {

class PartnerRepository;

struct PartnerState
{
    // The stored connections; empty while the shop has none.
    QList<PartnerConnection> partnerConnections;
    // German text of the last failed load, for the screens to show; none after a good load.
    std::optional<QString> message;

    // The first connection made with `configuration`, or none.
    std::optional<PartnerConnection> connectionFor(const PartnerConfiguration &configuration) const;

    bool operator==(const PartnerState &) const = default;
};

namespace partner {

struct PartnerSubscribe
{ };
struct LoadPartnerConnections
{ };

inline const QString kConnectionsNotLoaded = QStringLiteral("Die Partneranbindungen konnten nicht geladen werden.");

} // namespace partner

using PartnerEvent = std::variant<partner::PartnerSubscribe, partner::LoadPartnerConnections>;

// The shop's connections to the accounting service, for every page of the signed-in user: editors bind
// their customer and invoice repositories to the connection they find here when they open.
class PartnerBloc : public Bloc<PartnerEvent, PartnerState>
{
public:
    explicit PartnerBloc(std::shared_ptr<PartnerRepository> partners);

private:
    void onPartnerSubscribe(const partner::PartnerSubscribe &event);
    QCoro::Task<> onLoadPartnerConnections(partner::LoadPartnerConnections event);

    std::shared_ptr<PartnerRepository> m_partners;
    bool m_following = false;
};

} // namespace corvalind
