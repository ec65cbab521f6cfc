/*
 * Shows one flat button per partner connection and rebuilds the whole row from each state that
 * reaches render through the connectBuilder registration in the constructor. Buttons carry no
 * partner of their own: a click on one passes this widget to the shared callback, if one was
 * given.
 */
#include "features/home/screens/partner_badges.h"

#include "bloc/bloc_connections.h"
#include "features/shell/blocs/partner_bloc.h"

#include <QHBoxLayout>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace corvalind {

PartnerBadges::PartnerBadges(const std::shared_ptr<PartnerBloc> &bloc, std::function<void(QWidget *)> openPartners,
                             QWidget *parent)
    : QWidget(parent)
    , m_openPartners(std::move(openPartners))
    , m_row(new QHBoxLayout(this))
{
    setObjectName(u"partnerBadges"_s);
    m_row->setContentsMargins(0, 0, 0, 0);
    connectBuilder<PartnerBloc>(this, bloc, [this](const PartnerState &state) { render(state); });
}

void PartnerBadges::render(const PartnerState &state)
{
    // takeAt only detaches the item; its button would stay a child of this widget, so both are
    // deleted.
    while (QLayoutItem *item = m_row->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const PartnerConnection &connection : state.partnerConnections) {
        auto *badge = new QToolButton(this);
        badge->setObjectName(u"partnerBadge"_s);
        badge->setAutoRaise(true);
        badge->setText(connection.configuration.name);
        badge->setToolTip(u"Mit "_s + connection.configuration.name + u" verbunden"_s);
        badge->setStyleSheet(u"color: white; font-weight: bold;"_s);
        connect(badge, &QToolButton::clicked, this, [this] {
            if (m_openPartners)
                m_openPartners(this);
        });
        m_row->addWidget(badge);
    }
    // Without connections the widget hides itself entirely.
    setVisible(!state.partnerConnections.isEmpty());
}

} // namespace corvalind
