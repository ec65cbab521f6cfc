#include "features/shell/blocs/partner_bloc.h"

#include "bloc/bloc_support.h"
#include "features/shell/blocs/caught_failure.h"
#include "repositories/partner_repository/partner_repo.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace corvalind {

std::optional<PartnerConnection> PartnerState::connectionFor(const PartnerConfiguration &configuration) const
{
    const auto found = std::find_if(partnerConnections.cbegin(), partnerConnections.cend(),
                                    [&](const PartnerConnection &c) { return c.configuration == configuration; });
    if (found == partnerConnections.cend())
        return std::nullopt;
    return *found;
}

PartnerBloc::PartnerBloc(std::shared_ptr<PartnerRepository> partners)
    : Bloc(PartnerState{})
    , m_partners(std::move(partners))
{
    on(&PartnerBloc::onPartnerSubscribe);
    on(&PartnerBloc::onLoadPartnerConnections);
    registerCloseable([repository = m_partners] { repository->cancelSubscription(); });
}

void PartnerBloc::onPartnerSubscribe(const partner::PartnerSubscribe &)
{
    // One channel is enough: every change of any connection reloads the whole (short) list.
    if (m_following)
        return;
    RecordStreamBase *stream = m_partners->connectedPartners();
    if (!stream)
        return;
    m_following = true;
    listenUntilClose(stream, &RecordStreamBase::changed, [this] { add(partner::LoadPartnerConnections{}); });
}

QCoro::Task<> PartnerBloc::onLoadPartnerConnections(partner::LoadPartnerConnections)
{
    try {
        QList<PartnerConnection> connections = co_await m_partners->listAllConnections();
        emitState({std::move(connections), std::nullopt});
    } catch (...) {
        const QString text =
            caughtUserMessage(u"Fehler beim Laden der Partner Anbindungen "_s).value_or(partner::kConnectionsNotLoaded);
        emitState({state().partnerConnections, text});
    }
}

} // namespace corvalind
