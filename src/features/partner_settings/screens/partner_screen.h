#pragma once

#include "features/shell/blocs/partner_bloc.h"

#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>

class QGridLayout;

namespace corvalind {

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
    // How the cards stand at a window width: the number of columns, and whether a card may be wider than 300.
    struct Arrangement
    {
        int columns = 1;
        bool narrow = false;
        bool operator==(const Arrangement &) const = default;
    };
    static Arrangement arrangementFor(int width);

    void build(const PartnerState &state);
    void listen(const PartnerState &state);
    QWidget *card(const PartnerState &state, const PartnerConfiguration &configuration);

    std::shared_ptr<PartnerBloc> m_bloc;
    Actions m_actions;
    QGridLayout *m_grid = nullptr;
    QWidget *m_overlay = nullptr;
    Arrangement m_arrangement;
};

} // namespace corvalind
