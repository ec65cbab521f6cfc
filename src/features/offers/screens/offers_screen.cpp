/*
 * Shows the shop's offers as a grid of clickable cards with paging, and opens or deletes an offer
 * from its card. Buttons and confirmed deletions send events to the shared OfferBloc; the states
 * that come back go through build, which remakes the tiles when the offers or their pictures
 * changed and leaves their placing to layoutCards. A second subscription turns error states into
 * notices. Editing happens on a page of its own with its own AddOfferBloc, pushed by openEditor
 * onto the surrounding PageStack, so the screen has to sit inside such a stack for the editor to
 * appear.
 */
#include "features/offers/screens/offers_screen.h"

#include "bloc/bloc_connections.h"
#include "components/container_icon_button.h"
#include "components/custom_dialog.h"
#include "components/data_table_types.h"
#include "components/loading_overlay.h"
#include "components/notifications.h"
#include "components/offer_card.h"
#include "components/theme.h"
#include "widgets/icons.h"
#include "widgets/page_stack.h"

#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <qcoro/qcorotimer.h>

namespace corvalind {

using namespace Qt::StringLiterals;
using namespace offers;

namespace {

// The offers page as the paging controls read it.
DataTablePage shownOffers(const OfferState &state)
{
    // Missing values count as nothing: while the state holds neither a total nor a list, both
    // counts are 0, and build then shows "0 / 0".
    return DataTablePage{.offset = state.offset,
                         .totalDocumentCount = int(state.totalDocumentCount.value_or(0)),
                         .rowCount = int(state.data.value_or(QList<Offer>()).size()),
                         .fromEnd = state.paging.fromEnd,
                         .totalCapped = state.paging.totalCapped};
}

// Pixels of screen width that make room for one more column, see columns().
constexpr int kColumnWidth = 500;
// Used both as the grid's spacing and in the width sum of layoutCards, so that the computed tile
// width matches what the grid leaves over.
constexpr int kGap = 20;

// The tip doubles as accessible name and object name, so rewording a German tip also changes the
// name under which the button can be looked up.
QToolButton *iconButton(IconKind icon, const QString &tip, QWidget *parent, const QColor &colour = {})
{
    auto *button = new QToolButton(parent);
    button->setIcon(makeIcon(icon, colour));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    button->setObjectName(tip);
    button->setAutoRaise(true);
    return button;
}

// A card that opens its offer when clicked.
class OfferTile : public QWidget
{
public:
    // Takes over the card as a child, which is also how cards() finds it again. The card ignores
    // the mouse so that a click on it reaches the tile. The delete button is created after the
    // card became a child and therefore lies on top of it; it handles its own clicks, so deleting
    // does not open the editor as well.
    OfferTile(OfferCard *card, std::function<void()> open, std::function<void()> remove)
        : m_card(card)
        , m_open(std::move(open))
    {
        card->setParent(this);
        card->setAttribute(Qt::WA_TransparentForMouseEvents);
        setCursor(Qt::PointingHandCursor);
        m_delete = new QToolButton(this);
        m_delete->setIcon(makeIcon(IconKind::Delete, Qt::white));
        m_delete->setToolTip(u"Angebot löschen"_s);
        m_delete->setAccessibleName(m_delete->toolTip());
        m_delete->setObjectName(u"deleteOffer"_s);
        m_delete->setStyleSheet(u"QToolButton { background: #F44336; border-radius: 6px; padding: 4px; }"_s);
        QObject::connect(m_delete, &QToolButton::clicked, this, std::move(remove));
    }

protected:
    void resizeEvent(QResizeEvent *) override
    {
        // The tile has no layout: the card fills it, and the button is kept 8 pixels from the top
        // right corner. With a tile 570 wide and a button 30 wide, the button starts at x = 532.
        m_card->setGeometry(rect());
        m_delete->move(width() - m_delete->sizeHint().width() - 8, 8);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Qt sends the release to the widget that was pressed even when the pointer has left it,
        // so the position check lets the user cancel a click by dragging away.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_open();
    }

private:
    OfferCard *m_card;
    QToolButton *m_delete;
    std::function<void()> m_open;
};

// Closes an editor's state holder once its last handler has ended: a deletion sent as the editor closes still runs.
QCoro::Task<> closeWhenIdle(std::shared_ptr<AddOfferBloc> bloc)
{
    // Looks again every 50 ms. The shared pointer is a by-value parameter and so lives in the
    // coroutine's frame, which keeps the state holder alive during the waits.
    while (!bloc->isIdle())
        co_await QCoro::sleepFor(std::chrono::milliseconds(50));
    bloc->close();
}

} // namespace

// Builds the widgets first and subscribes to the bloc last, because build uses the page label, the
// grid, the error label and the loading overlay.
OffersScreen::OffersScreen(std::shared_ptr<OfferBloc> bloc, std::shared_ptr<AppwriteOfferRepository> offers,
                           OffersScreenHooks hooks, QWidget *parent)
    : QWidget(parent)
    , m_bloc(std::move(bloc))
    , m_offers(std::move(offers))
    , m_hooks(std::move(hooks))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->addWidget(buildTopRow());
    auto *paging = new QHBoxLayout;
    paging->addStretch(1);
    auto *previous = iconButton(IconKind::ChevronLeft, u"Vorherige Seite"_s, this);
    m_page = new QLabel(this);
    m_page->setObjectName(u"pageLabel"_s);
    auto *next = iconButton(IconKind::ChevronRight, u"Nächste Seite"_s, this);
    connect(previous, &QToolButton::clicked, this, [this] { m_bloc->add(LoadOffers{.turn = PageTurn::previous}); });
    connect(next, &QToolButton::clicked, this, [this] {
        // The state is read at the moment of the click, so the decision follows the page shown now
        // and not the one shown when the button was made.
        if (nextPageEnabled(shownOffers(m_bloc->state())))
            m_bloc->add(LoadOffers{.turn = PageTurn::next});
    });
    paging->addWidget(previous);
    paging->addWidget(m_page);
    paging->addWidget(next);
    layout->addLayout(paging);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *grid = new QWidget;
    m_grid = new QGridLayout(grid);
    m_grid->setSpacing(kGap);
    m_grid->setAlignment(Qt::AlignTop);
    scroll->setWidget(grid);
    layout->addWidget(scroll, 1);
    // The error label joins no layout: build lays it over the whole page when it updates it.
    m_error = new QLabel(this);
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setStyleSheet(u"color: %1;"_s.arg(currentScheme().error.name()));
    m_error->hide();
    m_loading = new LoadingOverlay(this);

    connectBuilder(this, m_bloc, [this](const OfferState &state) { build(state); });
    // Only the new state is tested, not the change from the old one, so an error state that
    // follows another one can raise a notice too.
    connectListener(
        this, m_bloc, [this](const OfferState &state) { showErrorNotice(this, state.message.value_or(QString())); },
        [](const OfferState &, const OfferState &now) { return now.status == OfferStatus::error; });
}

QWidget *OffersScreen::buildTopRow()
{
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *back = iconButton(IconKind::ArrowBack, u"Zurück zu den Einstellungen"_s, row);
    connect(back, &QToolButton::clicked, this, [this] {
        // The hook is optional, and calling an empty std::function would throw.
        if (m_hooks.back)
            m_hooks.back();
    });
    auto *title = new QLabel(u"Angebote"_s, row);
    QFont big = title->font();
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    title->setFont(big);
    auto *help = new QLabel(u"?"_s, row);
    setMutedText(help);
    help->setToolTip(u"Angebote werden auf dem Unterschriftenpad\nund dem Fernseher-Modus angezeigt."_s);
    auto *reload = iconButton(IconKind::Refresh, u"Neu laden"_s, row);
    connect(reload, &QToolButton::clicked, this, [this] { m_bloc->add(LoadOffers{}); });
    // Made without a parent; adding it to the layout below hands it to the row. The task
    // openEditor returns is dropped here, and the coroutine runs on without it.
    auto *add = new ContainerIconButton(
        {.onPressed = [this] { openEditor(std::nullopt); }, .label = u"Angebot anlegen"_s, .expand = false});
    add->setObjectName(u"addOffer"_s);
    layout->addWidget(back);
    layout->addWidget(title);
    layout->addWidget(help);
    layout->addStretch(1);
    layout->addWidget(reload);
    layout->addWidget(add);
    return row;
}

// Whole columns that fit, but at least one: a width of 1200 gives 2, and 499 gives 0, raised to 1.
// The lower bound also keeps layoutCards from dividing by zero.
int OffersScreen::columns() const { return std::max(1, width() / kColumnWidth); }

QList<OfferCard *> OffersScreen::cards() const
{
    QList<OfferCard *> found;
    for (QWidget *tile : m_tiles)
        found << tile->findChild<OfferCard *>();
    return found;
}

QString OffersScreen::pageLabel() const { return m_page->text(); }

void OffersScreen::build(const OfferState &state)
{
    const DataTablePage shown = shownOffers(state);
    m_page->setText(shown.totalDocumentCount == 0 ? u"0 / 0"_s : pageIndicatorText(shown));
    const QList<Offer> offers = state.data.value_or(QList<Offer>());
    // Tiles are remade only when the offers or their pictures differ from those last shown. A
    // state that merely changes the status keeps the widgets, while pictures that arrive after
    // their offers still cause a rebuild.
    if (offers != m_shown || state.images != m_imagesShown) {
        m_shown = offers;
        m_imagesShown = state.images;
        qDeleteAll(m_tiles);
        m_tiles.clear();
        const OfferImages images = state.images.value_or(OfferImages());
        for (const Offer &offer : offers) {
            auto *card = new OfferCard(offer.cardContent(images), columns());
            // Both handlers hold their own copy of the offer, so they do not depend on the list in
            // the state, which the next load may replace.
            m_tiles << new OfferTile(
                card, [this, offer] { openEditor(offer); }, [this, offer] { confirmDelete(offer); });
        }
        // columns() is never 0, so this value makes layoutCards place the new tiles instead of
        // returning early.
        m_columns = 0;
        layoutCards();
    }
    m_error->setVisible(state.status == OfferStatus::error);
    m_error->setText(state.message.value_or(QString()));
    // Outside the layout, the label needs its geometry set by hand, and it must be raised to lie
    // above the cards.
    m_error->setGeometry(rect());
    m_error->raise();
    m_loading->setLoading(state.status == OfferStatus::loading);
}

void OffersScreen::layoutCards()
{
    const int count = columns();
    if (count == m_columns && !m_tiles.isEmpty() && m_tiles.first()->parent())
        return;
    m_columns = count;
    // The 40 is the page layout's left and right margin of 20 each. At a width of 1200 there are 2
    // columns: (1200 - 40 - 20) / 2 = 570 wide and 570 * 9 / 16 = 320 high. The third tile, i = 2,
    // goes to row 1, column 0.
    const int tileWidth = (width() - 40 - kGap * (count - 1)) / count;
    for (int i = 0; i < m_tiles.size(); ++i) {
        m_tiles[i]->setFixedHeight(std::max(90, tileWidth * 9 / 16));
        m_grid->addWidget(m_tiles[i], i / count, i % count);
    }
}

void OffersScreen::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Tile heights depend on the width even when the column count stays the same: from 1200 to
    // 1300 there are still 2 columns, but the height grows from 320 to 348. The reset forces that
    // new calculation.
    m_columns = 0;
    layoutCards();
}

QCoro::Task<> OffersScreen::confirmDelete(Offer offer)
{
    // The screen may be destroyed while the dialog is open, so it is checked before m_bloc is
    // touched. The offer is a by-value parameter and survives the wait in the coroutine's frame.
    QPointer<OffersScreen> self(this);
    const bool confirmed = co_await showDeleteDialog(this, u"Angebot"_s, u"das"_s);
    if (self && confirmed)
        m_bloc->add(DeleteOfferOverview{.offer = offer});
}

QCoro::Task<> OffersScreen::openEditor(std::optional<Offer> offer)
{
    PageStack *stack = PageStack::of(this);
    if (!stack)
        co_return;
    std::optional<QByteArray> picture;
    // The picture is handed over only when the list has already loaded it; otherwise the editor
    // opens with an offer but no picture.
    if (offer && offer->hasPicture() && m_bloc->state().images && m_bloc->state().images->contains(offer->offerImageID))
        picture = m_bloc->state().images->value(offer->offerImageID);
    const ColorScheme &scheme = currentScheme();
    auto editor = std::make_shared<AddOfferBloc>(
        m_offers, AddOfferBloc::Opening{scheme.primary, scheme.secondary, offer, picture});
    auto *page = new AddOfferScreen(editor, m_hooks.pickImage, {});
    page->setObjectName(u"offerEditor"_s);
    // The leave callback can be called late, so it holds guarded pointers and does nothing once
    // the page or the stack is gone. It needs the page's address, which is why the page is made
    // with an empty callback and given this one afterwards.
    const QPointer<QWidget> guarded(page);
    const QPointer<PageStack> guardedStack(stack);
    auto leave = [guarded, guardedStack] {
        if (guarded && guardedStack)
            guardedStack->popPage(guarded);
    };
    page->setLeave(leave);
    co_await stack->push(page);
    // From here on only the local editor is used and no member, so the cleanup does not depend on
    // this screen still existing. The frame's reference keeps the state holder alive beyond the
    // page.
    co_await closeWhenIdle(editor);
}

} // namespace corvalind
