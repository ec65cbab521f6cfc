#pragma once

#include "features/shell/blocs/partner_bloc.h"

#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

namespace corvalind {

class MasonryLayout;

// "Partneranbindungen (Beta)": one card per partner the shop may connect, with its state, its website, the
// button that connects or disconnects it and, while connected, the synchronisation. When a connection to the
// accounting service appears that the previous state did not hold, the synchronisation opens by itself.
class PartnerScreen : public QWidget
{
public:
    struct Actions
    {
        // Opens the first synchronisation for the state's accounting connection.
        std::function<void(const PartnerState &)> openSync;
        std::function<void(const QUrl &)> openUrl;
    };

    PartnerScreen(std::shared_ptr<PartnerBloc> bloc, Actions actions, QWidget *parent = nullptr);
    // For the opener that needs the page itself to open the synchronisation over it.
    void setActions(Actions actions);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // The columns and the cards' width for the window's width.
    void arrange();
    void build(const PartnerState &state);
    void listen(const PartnerState &state);
    QWidget *card(const PartnerState &state, const PartnerConfiguration &configuration);

    std::shared_ptr<PartnerBloc> m_bloc;
    Actions m_actions;
    MasonryLayout *m_grid = nullptr;
    QWidget *m_overlay = nullptr;
};

} // namespace corvalind
