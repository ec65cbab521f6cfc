#pragma once

#include "features/offers/blocs/offer_bloc.h"
#include "features/offers/screens/add_offer_screen.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class QGridLayout;
class QLabel;

namespace corvalind {

class LoadingOverlay;
class OfferCard;

struct OffersScreenHooks
{
    std::function<void()> back{}; // to the settings
    ImagePathPicker pickImage{}; // the desktop's file dialog when not given
};

// The shop's offers as cards, a page of 25 at a time; a card opens its editor.
class OffersScreen : public QWidget
{
    Q_OBJECT
public:
    OffersScreen(std::shared_ptr<OfferBloc> bloc, std::shared_ptr<AppwriteOfferRepository> offers,
                 OffersScreenHooks hooks, QWidget *parent = nullptr);

    int columns() const;
    QList<OfferCard *> cards() const;
    QString pageLabel() const;
    // Opens the editor of an offer (a new one when none is given) above the page.
    QCoro::Task<> openEditor(std::optional<Offer> offer);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildTopRow();
    void build(const OfferState &state);
    void layoutCards();
    QCoro::Task<> confirmDelete(Offer offer);

    std::shared_ptr<OfferBloc> m_bloc;
    std::shared_ptr<AppwriteOfferRepository> m_offers;
    OffersScreenHooks m_hooks;
    QGridLayout *m_grid;
    QList<QWidget *> m_tiles;
    QList<Offer> m_shown;
    std::optional<OfferImages> m_imagesShown;
    QLabel *m_page;
    QLabel *m_error;
    LoadingOverlay *m_loading;
    int m_columns = 0;
};

} // namespace corvalind
