/*
 * Shows the product search of the used-parts dialog, working on the bloc that dialog passes in.
 * Typed text goes to the bloc as a query, and render turns the results into cards with stock,
 * storage place and description. Taking a product sends it to the bloc and then emits added, which
 * closes the window, so one opening of the search adds at most one product. The caller finds the
 * product in the shared state; the returned bool merely tells whether one was taken.
 */
#include "features/job_editor/dialogs/parts/part_search_dialog.h"

#include "bloc/bloc_connections.h"
#include "components/custom_dialog.h"
#include "components/custom_text_field.h"
#include "components/loading_overlay.h"
#include "components/notifications.h"
#include "components/styles.h"
#include "components/theme.h"
#include "features/job_editor/dialogs/parts/dialog_heading.h"
#include "features/job_editor/dialogs/parts/part_dialog.h"
#include "widgets/icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalind {
namespace {

const QColor kGreen(0x4C, 0xAF, 0x50);
constexpr int kSearchWidth = 700; // 100 narrower than the dialog limit
constexpr int kSearchHeight = 620;

QString stockTooltip(PartAvailabilityStatus status)
{
    switch (status) {
    case PartAvailabilityStatus::available:
        return u"Genügend Teile\nauf Lager"_s;
    case PartAvailabilityStatus::warning:
        return u"Nicht genügend Teile\nauf Lager"_s;
    case PartAvailabilityStatus::notAvailable:
        return u"Keine Teile\nauf Lager"_s;
    }
    // Reached for a value outside the enumeration; the empty text means that no tooltip is shown.
    return {};
}

} // namespace

StockMark::StockMark(PartAvailabilityStatus status, QWidget *parent)
    : QWidget(parent)
    , m_status(status)
{
    setToolTip(stockTooltip(status));
    // The fixed size keeps the layout from stretching the mark, whose strokes use fixed pixel
    // offsets.
    setFixedSize(sizeHint());
}

void StockMark::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The margin of 4 leaves room for the pen: a stroke 3 wide with round ends reaches 1.5 beyond
    // its points and would be cut off at the widget's edge.
    const QRectF box = QRectF(rect()).adjusted(4, 4, -4, -4);
    QPen pen;
    pen.setWidthF(3);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    switch (m_status) {
    case PartAvailabilityStatus::available: {
        pen.setColor(kGreen);
        painter.setPen(pen);
        QPainterPath tick;
        tick.moveTo(box.left(), box.center().y());
        // The low point of the tick lies 38 % from the left: in a box 20 wide that is 7.6, so the
        // right arm is the longer one.
        tick.lineTo(box.left() + box.width() * 0.38, box.bottom() - 2);
        tick.lineTo(box.right(), box.top() + 2);
        painter.drawPath(tick);
        break;
    }
    case PartAvailabilityStatus::warning: {
        QPainterPath triangle;
        triangle.moveTo(box.center().x(), box.top());
        triangle.lineTo(box.right(), box.bottom());
        triangle.lineTo(box.left(), box.bottom());
        triangle.closeSubpath();
        // The triangle is filled without an outline; the pen is set again below for the
        // exclamation mark.
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor::fromRgba(kMaterialAmber));
        painter.drawPath(triangle);
        pen.setColor(Qt::black);
        pen.setWidthF(2);
        painter.setPen(pen);
        // In a box 24 high the stroke runs from 7 to 17 below the top, and the dot sits at 21. The
        // round cap turns the single point into a visible dot.
        painter.drawLine(QPointF(box.center().x(), box.top() + 7), QPointF(box.center().x(), box.bottom() - 7));
        painter.drawPoint(QPointF(box.center().x(), box.bottom() - 3));
        break;
    }
    case PartAvailabilityStatus::notAvailable:
        pen.setColor(QColor::fromRgba(kMaterialRed));
        painter.setPen(pen);
        painter.drawLine(box.topLeft(), box.bottomRight());
        painter.drawLine(box.topRight(), box.bottomLeft());
        break;
    }
}

ProductCard::ProductCard(const Part &part, QWidget *parent)
    : PartListCard(parent)
    , m_part(part)
{
    setObjectName(u"productCard"_s);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(12);

    auto *stock = new QVBoxLayout;
    stock->addWidget(new StockMark(part.partStatus, this), 0, Qt::AlignHCenter);
    auto *count = new QLabel(QString::number(part.availableCount), this);
    count->setObjectName(u"availableCount"_s);
    count->setFont(scaledFont(font(), 1.0, true));
    count->setAlignment(Qt::AlignHCenter);
    stock->addWidget(count);
    stock->addStretch(1);
    row->addLayout(stock);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    // An empty storage place shows as "-", so the line stays and the entries of lines() keep their
    // positions.
    auto *storage = new QLabel(u"Lagerfach: "_s + (part.storage.isEmpty() ? u"-"_s : part.storage), this);
    storage->setFont(scaledFont(font(), 1.0, true));
    storage->setObjectName(u"line"_s);
    texts->addWidget(storage);
    // Storage place, number and name all carry the name "line", so PartListCard::lines() returns
    // them in this order, followed by the description.
    for (const QString &text : {u"Produktnummer: "_s + part.partNumber, u"Produktbezeichnung: "_s + part.name}) {
        auto *label = new QLabel(text, this);
        label->setObjectName(u"line"_s);
        label->setWordWrap(true);
        texts->addWidget(label);
    }
    if (!part.description.isEmpty()) {
        auto *description = new TwoLineLabel(part.description, this);
        description->setObjectName(u"description"_s);
        texts->addWidget(description);
    }
    row->addLayout(texts, 1);

    // Every product can be taken from here, also one whose pieces carry serial numbers: a shop without a scanner
    // books its pieces this way, and the parts list then names the piece taken.
    auto *add = new QToolButton(this);
    add->setObjectName(u"addButton"_s);
    add->setIcon(makeIcon(IconKind::Add, currentScheme().primary));
    add->setIconSize(QSize(26, 26));
    add->setAutoRaise(true);
    add->setToolTip(u"direkt hinzufügen"_s);
    add->setAccessibleName(u"Teil hinzufügen"_s);
    // The button consumes its own mouse release, so a click on it does not reach mouseReleaseEvent
    // of the card and the product is requested once.
    connect(add, &QToolButton::clicked, this, [this] { Q_EMIT addRequested(m_part); });
    row->addWidget(add, 0, Qt::AlignVCenter);
    m_add = add;
    setCursor(Qt::PointingHandCursor);
    setToolTip(u"Zum Hinzufügen klicken"_s);
}

// Needs the left button to be released inside the card, so dragging off it before letting go
// cancels the click.
void ProductCard::mouseReleaseEvent(QMouseEvent *event)
{
    // A click anywhere on the row, its stock mark included, takes the product as its button does.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        Q_EMIT addRequested(m_part);
    PartListCard::mouseReleaseEvent(event);
}

PartSearchDialog::PartSearchDialog(std::shared_ptr<AddPartJobBloc> bloc, QWidget *parent)
    : QWidget(parent)
    , m_bloc(std::move(bloc))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(10);
    column->addLayout(dialog_parts::headingRow(this, u"Teile finden"_s, [this] { Q_EMIT closeRequested(); }));
    column->addWidget(dialog_parts::greyText(this,
                                             u"Finden Sie heraus wo ein bestimmtes Teil gelagert ist\noder fügen "
                                             "Sie direkt eine Dienstleistung hinzu."_s));

    // The handler reads the field through the member when the text changes, since the pointer is
    // not yet assigned while the field is being constructed. Each change sends the whole text, not
    // just the part typed.
    m_queryField = new CustomTextField(
        {.label = u"Suchtext"_s,
         .onChanged = [this] { m_bloc->add(add_part_job::QueryParts{m_queryField->text()}); },
         .description = u"Suchen Sie nach Produktnummer oder Produktbezeichnung"_s},
        this);
    column->addWidget(m_queryField);

    auto *cards = new QWidget(this);
    m_cardColumn = new QVBoxLayout(cards);
    m_cardColumn->setContentsMargins(0, 0, 0, 0);
    m_cardColumn->setSpacing(8);
    column->addWidget(cards);
    column->addWidget(dialog_parts::greyText(
        this, u"Erscheint das gesuchte Teil nicht?\nVersuchen Sie die Suche weiter einzugrenzen"_s));
    column->addStretch(1);

    m_overlay = new LoadingOverlay(this);
    m_overlay->hide();

    // The search starts empty, as its field does.
    m_bloc->add(add_part_job::ClearQuery{});
    connectBuilder<AddPartJobBloc>(this, m_bloc, [this](const AddPartJobState &state) { render(state); });
    // Reports the step into the error status, not each state that carries it: a second error state
    // directly after the first stays silent. PartDialog holds back its own notice while this
    // search is open, so the user sees one.
    connectListener<AddPartJobBloc>(
        this, m_bloc, [this](const AddPartJobState &state) { showErrorNotice(this, state.message); },
        [](const AddPartJobState &previous, const AddPartJobState &next) {
            return next.status == AddPartJobStatus::error && previous.status != AddPartJobStatus::error;
        });
}

void PartSearchDialog::render(const AddPartJobState &state)
{
    m_overlay->setVisible(state.status == AddPartJobStatus::loading);
    m_overlay->raise();
    const QList<ProductCard *> shown = cards();
    // States that change something else, such as the loading status, keep the cards. The size
    // check comes first because std::equal would run past the end of a shorter result list.
    const bool same = shown.size() == state.queryResults.size() &&
        std::equal(shown.cbegin(), shown.cend(), state.queryResults.cbegin(),
                   [](const ProductCard *card, const Part &part) { return card->part() == part; });
    if (same)
        return;
    // A single differing product rebuilds the whole column, which keeps the cards in the order of
    // the results.
    qDeleteAll(shown);
    for (const Part &part : state.queryResults) {
        auto *card = new ProductCard(part, m_cardColumn->parentWidget());
        connect(card, &ProductCard::addRequested, this, [this](const Part &chosen) {
            // The product goes to the bloc before added() is emitted, since that signal closes the
            // window. The event gets the part itself, so it does not depend on the card.
            m_bloc->add(add_part_job::AddPartBySearchedPart{chosen});
            Q_EMIT added();
        });
        m_cardColumn->addWidget(card);
    }
}

// Limited to direct children of the column's widget and returned in creation order, which render
// compares with the results one by one.
QList<ProductCard *> PartSearchDialog::cards() const
{
    return m_cardColumn->parentWidget()->findChildren<ProductCard *>(QString(), Qt::FindDirectChildrenOnly);
}

bool PartSearchDialog::showsProgress() const { return m_overlay->isVisible(); }

// The window opens before there are results, so it asks for at least 620 in height: a hint of 250
// becomes 620, and 700 stays.
QSize PartSearchDialog::sizeHint() const
{
    const QSize hint = QWidget::sizeHint();
    return {hint.width(), std::max(hint.height(), kSearchHeight)};
}

// Applies the same minimum where the layout asks for a height by width, as it does with wrapping
// labels.
int PartSearchDialog::heightForWidth(int width) const
{
    return std::max(QWidget::heightForWidth(width), kSearchHeight);
}

// The bloc belongs to the caller's dialog too and is therefore not closed here, unlike the one
// showPartDialog creates for itself.
QCoro::Task<bool> showPartSearchDialog(QWidget *parent, std::shared_ptr<AddPartJobBloc> bloc)
{
    auto *content = new PartSearchDialog(std::move(bloc));
    auto *window = new DialogWindow(parent, new CustomDialog(content), kSearchWidth);
    window->setObjectName(u"partSearchDialog"_s);
    QObject::connect(content, &PartSearchDialog::added, window, &QDialog::accept);
    QObject::connect(content, &PartSearchDialog::closeRequested, window, &QDialog::reject);
    content->queryField()->input()->setFocus();
    co_return co_await runDialog(window) == QDialog::Accepted;
}

} // namespace corvalind
