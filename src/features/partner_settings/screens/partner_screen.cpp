/*
 * Shows the available partners as cards on which the user can connect, disconnect, open the
 * website or start a synchronisation. The screen keeps no connection data of its own: build()
 * makes all cards anew from a bloc state, and the toggle only sends an event back. listen()
 * handles the one-time reactions, namely error notices and opening the synchronisation after a new
 * connection. Column count and card widths depend on the window, so arrange() runs after each
 * build and each resize.
 */
#include "features/partner_settings/screens/partner_screen.h"

#include "bloc/bloc_connections.h"
#include "components/notifications.h"
#include "widgets/masonry_layout.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

constexpr int kCardHeight = 450;
constexpr int kCardWidth = 300;
constexpr int kNarrowWindow = 500; // up to this width a card takes the whole width
constexpr int kLogoHeight = 120;

// A partner counts as connected when some connection holds an equal configuration. The cards and
// listen() both use this test.
bool hasConnection(const QList<PartnerConnection> &connections, const PartnerConfiguration &configuration)
{
    return std::any_of(connections.cbegin(), connections.cend(),
                       [&](const PartnerConnection &c) { return c.configuration == configuration; });
}

} // namespace

// The actions pass through setActions() so that a missing openUrl gets its default here too. The
// title, the grid and the waiting label stand in one column; the label takes its place below the
// cards and does not cover them.
PartnerScreen::PartnerScreen(std::shared_ptr<PartnerBloc> bloc, Actions actions, QWidget *parent)
    : QWidget(parent)
    , m_bloc(std::move(bloc))
    , m_actions(std::move(actions))
{
    setActions(std::move(m_actions));
    setObjectName(u"partnerScreen"_s);
    setWindowTitle(u"Partneranbindungen (Beta)"_s);
    auto *column = new QVBoxLayout(this);
    auto *title = new QLabel(u"Partneranbindungen (Beta)"_s, this);
    title->setStyleSheet(u"font-size: 20px; font-weight: bold;"_s);
    column->addWidget(title);
    m_grid = new MasonryLayout;
    column->addLayout(m_grid);
    column->addStretch();
    m_overlay = new QLabel(u"Bitte warten…"_s, this);
    m_overlay->setObjectName(u"loadingOverlay"_s);
    column->addWidget(m_overlay);
    connectBuilder<PartnerBloc>(this, m_bloc, [this](const PartnerState &state) { build(state); });
    connectListener<PartnerBloc>(this, m_bloc, [this](const PartnerState &state) { listen(state); });
}

// Replaces the whole set of actions. Afterwards openUrl can be called without a check, because the
// system's default handler fills the gap; openSync may stay empty, and its callers must test for
// it.
void PartnerScreen::setActions(Actions actions)
{
    m_actions = std::move(actions);
    if (!m_actions.openUrl)
        m_actions.openUrl = [](const QUrl &url) { QDesktopServices::openUrl(url); };
}

void PartnerScreen::listen(const PartnerState &state)
{
    if (state.status == PartnerStatus::failure)
        showErrorNotice(this, state.message);
    // Looks for a partner that is connected in this state but was not among the previous
    // connections. With A before and A and B now, B makes it true; a mere disconnection does not.
    const bool connectedNow = std::any_of(state.availablePartners.cbegin(), state.availablePartners.cend(),
                                          [&](const PartnerConfiguration &configuration) {
                                              return hasConnection(state.partnerConnections, configuration) &&
                                                  !hasConnection(state.previousConnections, configuration);
                                          });
    if (connectedNow && m_actions.openSync)
        m_actions.openSync(state);
}

void PartnerScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    arrange();
}

// A window 950 wide gets 950 / 300 = 3 columns. Below 300 the division gives 0, so one column is
// the minimum. At 450 the single card may fill the width, while at 550 there is still one column
// but the card stops at 300.
void PartnerScreen::arrange()
{
    m_grid->setColumnCount(std::max(1, width() / kCardWidth));
    // The largest widget size lifts a limit set earlier, when the window was wider.
    const int cardWidth = width() <= kNarrowWindow ? QWIDGETSIZE_MAX : kCardWidth;
    // Cards are found by the object name that card() gives them, so the two must match. The
    // closing label is a QFrame as well, but its name differs and it keeps its own width.
    for (QWidget *card : findChildren<QFrame *>(u"partnerCard"_s))
        card->setMaximumWidth(cardWidth);
}

void PartnerScreen::build(const PartnerState &state)
{
    // takeAt() hands over the layout item and returns null once the grid is empty, which ends the
    // loop. Deleting the item alone would leave its widget on the screen.
    while (QLayoutItem *item = m_grid->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const PartnerConfiguration &configuration : state.availablePartners)
        m_grid->addWidget(card(state, configuration));
    auto *more = new QLabel(u"mehr Partneranbindungen\nfolgen..."_s);
    more->setAlignment(Qt::AlignCenter);
    more->setFixedHeight(400);
    m_grid->addWidget(more);
    // The new cards have no width limit yet, and no resize need follow a rebuild.
    arrange();
    m_overlay->setVisible(state.status == PartnerStatus::loading || state.signInPending);
}

// Makes one card of fixed height from a partner and its state. Nothing in it is updated later; a
// change of the connection comes with a new card.
QWidget *PartnerScreen::card(const PartnerState &state, const PartnerConfiguration &configuration)
{
    const bool connected = hasConnection(state.partnerConnections, configuration);
    auto *card = new QFrame;
    card->setObjectName(u"partnerCard"_s);
    card->setFrameShape(QFrame::StyledPanel);
    card->setFixedHeight(kCardHeight);
    auto *column = new QVBoxLayout(card);
    // The partner's name as its word mark, where its logo stands.
    auto *name = new QLabel(configuration.name, card);
    name->setObjectName(u"partnerLogo"_s);
    name->setAlignment(Qt::AlignCenter);
    name->setFixedHeight(kLogoHeight);
    name->setStyleSheet(u"font-size: 22px; font-weight: bold;"_s);
    column->addWidget(name);
    auto *description = new QLabel(configuration.description, card);
    description->setWordWrap(true);
    description->setAlignment(Qt::AlignCenter);
    column->addWidget(description);
    auto *status = new QLabel(card);
    status->setObjectName(u"partnerStatus"_s);
    status->setTextFormat(Qt::RichText);
    status->setText(connected ? u"Status: <span style=\"color:#2e7d32\">Verbunden</span>"_s
                              : u"Status: <span style=\"color:#c62828\">Nicht verbunden</span>"_s);
    column->addWidget(status);
    column->addStretch();
    auto *website = new QPushButton(style()->standardIcon(QStyle::SP_DriveNetIcon), u"Zur Website"_s, card);
    // The address is copied, as the configuration is only a reference while the card is built.
    connect(website, &QPushButton::clicked, this,
            [this, url = configuration.website] { m_actions.openUrl(QUrl(url)); });
    column->addWidget(website);
    auto *row = new QHBoxLayout;
    auto *toggle = new QPushButton(connected ? u"Trennen"_s : u"Verbinden"_s, card);
    toggle->setObjectName(u"partnerToggle"_s);
    // A started sign-in is answered by its own return; a second one would only leave another pending record.
    toggle->setEnabled(connected || !state.signInPending);
    // The condition is the exact opposite of the one that enables the button, so the hint explains
    // just the disabled case. A connected partner can still be disconnected while another sign-in
    // is pending.
    if (!connected && state.signInPending)
        toggle->setToolTip(u"Die Anmeldung läuft bereits im Browser"_s);
    // Both captions send the same event with the configuration, so the direction is not decided
    // here but by the bloc.
    connect(toggle, &QPushButton::clicked, this,
            [this, configuration] { m_bloc->add(partner::AddRemovePartner{configuration}); });
    row->addWidget(toggle, 1);
    if (connected) {
        auto *sync = new QToolButton(card);
        sync->setObjectName(u"partnerSync"_s);
        sync->setIcon(style()->standardIcon(QStyle::SP_BrowserReload));
        sync->setToolTip(u"Synchronisieren"_s);
        // Passes the bloc's state at the time of the click, not the one the card was built from.
        connect(sync, &QToolButton::clicked, this, [this] {
            if (m_actions.openSync)
                m_actions.openSync(m_bloc->state());
        });
        row->addWidget(sync);
    }
    column->addLayout(row);
    return card;
}

} // namespace corvalind
