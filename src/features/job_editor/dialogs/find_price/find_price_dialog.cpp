/*
 * Lets the user pick a device, then a fault, and shows the price for the two. Choices go to
 * FindPriceBloc as events, and the states it delivers come back through render, which sets
 * selections, marks, the price box and what is visible. The dialog also keeps the device in
 * m_device, ahead of the state, because the fault suggestions and chooseDevice need it at once.
 * showFindPriceDialog creates the bloc, runs the window and closes the bloc afterwards.
 */
#include "features/job_editor/dialogs/find_price/find_price_dialog.h"

#include "bloc/bloc_connections.h"
#include "components/choice_mark.h"
#include "components/custom_dialog.h"
#include "components/custom_text_field.h"
#include "components/price_box.h"
#include "components/scroll_lock.h"
#include "components/theme.h"
#include "features/job_editor/dialogs/parts/dialog_heading.h"
#include "widgets/busy_indicator.h"
#include "widgets/icons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalind {
namespace {

constexpr int kFindPriceWidth = 500;

template <class Record>
QVariantList variantsOf(const QList<Record> &records)
{
    QVariantList items;
    for (const Record &record : records)
        items << QVariant::fromValue(record);
    return items;
}

// Record must be the type that variantsOf stored; for another type QVariant's value returns a
// default record, not an empty optional.
template <class Record>
std::optional<Record> recordOf(const std::optional<QVariant> &item)
{
    return item ? std::optional(item->value<Record>()) : std::nullopt;
}

// What leaving a field with suggestions chooses: the highlighted record, or no choice on the row behind the
// records; nothing at all when no suggestions were shown.
template <class Record>
std::optional<std::optional<Record>> highlightedChoice(const std::optional<SuggestionResult> &result, int row)
{
    if (!result)
        return std::nullopt;
    if (row >= 0 && row < result->items.size())
        return std::optional(result->items.at(row).value<Record>());
    // The outer optional says whether to act, the inner one what to choose. With 3 items, row 1
    // gives a record, while row 3 or -1 gives an empty choice that clears the field; std::nullopt
    // here would mean leaving it alone.
    return std::optional<Record>();
}

} // namespace

FindPriceDialog::FindPriceDialog(std::shared_ptr<FindPriceBloc> bloc, QWidget *parent)
    : QWidget(parent)
    , m_bloc(std::move(bloc))
    , m_scrollLock(new ScrollLock(this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(10);
    column->addLayout(dialog_parts::headingRow(this, u"Preis finden"_s, [this] { Q_EMIT closeRequested(); }));
    column->addWidget(dialog_parts::greyText(this,
                                             u"Schlagen Sie schnell und einfach nach, welchen Preis Sie für "
                                             "einen Fehler bei einem bestimmten Gerät verlangen."_s));

    m_deviceMark = choiceMark(this, IconKind::Phone, u"Es ist ein\nGerät ausgewählt"_s);
    auto devices = m_bloc->devices();
    m_deviceField = new CustomTextField(
        {.label = u"Gerät"_s,
         .required = true,
         .onChanged =
             [this] {
                 // Reset right away, so that the fault suggestions stop using the old device
                 // before the state has followed.
                 m_device.reset();
                 m_bloc->add(find_price::SelectDevice{std::nullopt});
             },
         .onFocusLost =
             [this](std::optional<SuggestionResult> result, int row) {
                 // An empty choice still goes to chooseDevice and clears the field; only a missing
                 // suggestion result skips it.
                 if (const auto choice = highlightedChoice<Device>(result, row))
                     chooseDevice(*choice);
             },
         .suffix = m_deviceMark,
         .showNone = true,
         .suggestions = [devices](QString text) -> QCoro::Task<SuggestionResult> {
             const DeviceRepository::Page page = co_await devices->queryDevices(text);
             co_return SuggestionResult{int(page.first), variantsOf(page.second)};
         },
         .onSelected =
             [this](std::optional<QVariant> item) {
                 const std::optional<Device> device = recordOf<Device>(item);
                 chooseDevice(device);
                 if (device) {
                     // Shown without waiting for the state, so that the field can take the focus
                     // now.
                     m_errorField->setVisible(true);
                     m_errorField->input()->setFocus();
                 }
             },
         .onSuggestionHover = m_scrollLock->follower(),
         .itemText = [](const QVariant &item) { return item.value<Device>().toString(); }},
        this);
    column->addWidget(m_deviceField);

    m_errorMark = choiceMark(this, IconKind::CheckBox, u"Es ist ein\nFehler ausgewählt"_s);
    auto errors = m_bloc->errors();
    m_errorField = new CustomTextField(
        {.label = u"Fehler"_s,
         .required = true,
         .onChanged = [this] { m_bloc->add(find_price::SelectError{std::nullopt}); },
         .onFocusLost =
             [this](std::optional<SuggestionResult> result, int row) {
                 // The user is already leaving the field, so the focus must not be moved a second
                 // time.
                 if (const auto choice = highlightedChoice<Error>(result, row))
                     chooseError(*choice, false);
             },
         .suffix = m_errorMark,
         .showNone = true,
         // The faults that cannot be repaired on the chosen device are not offered.
         .suggestions = [this, errors](QString text) -> QCoro::Task<SuggestionResult> {
             // The device chosen in the field, which the state holder may not have taken yet.
             const std::optional<QList<ErrorPrice>> prices = m_device ? m_device->errorPrices : std::nullopt;
             // prices is empty without a device and also for a device that has no price list. It
             // was copied before the wait, so a device chosen meanwhile does not alter this query.
             const ErrorRepository::Page page = co_await errors->queryErrors(text, prices);
             co_return SuggestionResult{int(page.first), variantsOf(page.second)};
         },
         .onSelected = [this](std::optional<QVariant> item) { chooseError(recordOf<Error>(item), true); },
         .onSuggestionHover = m_scrollLock->follower(),
         .itemText = [](const QVariant &item) { return item.value<Error>().name; }},
        this);
    column->addWidget(m_errorField);

    m_priceSection = new QWidget(this);
    auto *priceColumn = new QVBoxLayout(m_priceSection);
    priceColumn->setContentsMargins(0, 30, 0, 0);
    priceColumn->setSpacing(10);
    auto *priceText = new QLabel(u"Für den ausgewählten Fehler\nveranschlagter Preis:"_s, m_priceSection);
    priceText->setObjectName(u"priceText"_s);
    priceColumn->addWidget(priceText);
    column->addWidget(m_priceSection);
    column->addSpacing(20);

    m_busy = new BusyIndicator(BusyIndicator::Shape::Circular, this);
    m_busy->hide();
    column->addWidget(m_busy, 0, Qt::AlignHCenter);
    column->addStretch(1);

    // Connected last, because render uses the widgets built above.
    connectBuilder<FindPriceBloc>(this, m_bloc, [this](const FindPriceState &state) { render(state); });
}

void FindPriceDialog::render(const FindPriceState &state)
{
    const auto asVariant = [](const auto &record) -> std::optional<QVariant> {
        return record ? std::optional(QVariant::fromValue(*record)) : std::nullopt;
    };
    // The state has the last word and replaces whatever the fields had set in advance.
    m_device = state.device;
    m_deviceField->setSelected(asVariant(state.device));
    m_deviceMark->setVisible(state.device.has_value());
    // isVisibleTo leaves aside whether the dialog itself is on screen. The text is cleared only
    // when a shown fault field is about to be hidden, so this has to precede the call that hides
    // it.
    if (!state.device && m_errorField->isVisibleTo(this))
        m_errorField->setText(QString());
    m_errorField->setVisible(state.device.has_value());
    m_errorField->setSelected(asVariant(state.error));
    m_errorMark->setVisible(state.error.has_value());

    // Deleting the box also takes it out of the layout, and deleting null does nothing. The
    // pointer must be reset, since a state without a price creates no new box and the next render
    // would delete the old one again.
    delete m_priceBox;
    m_priceBox = nullptr;
    if (state.showsPrice()) {
        // A state that shows a price but holds no amount appears as 0.
        m_priceBox = priceBox(state.price.value_or(0), {.center = false}, m_priceSection);
        m_priceBox->setObjectName(u"priceChip"_s);
        m_priceSection->layout()->addWidget(m_priceBox);
    }
    m_priceSection->setVisible(m_priceBox != nullptr);
    m_busy->setVisible(state.status == FindPriceStatus::loading);
}

void FindPriceDialog::chooseDevice(std::optional<Device> device)
{
    // Set even if the device stays the same, so that the field shows its full name. Two empty
    // values also count as equal and end the method below without an event.
    m_deviceField->setText(device ? device->toString() : QString());
    // Leaving the field on the device already chosen keeps its fault; another device starts the fault over.
    if (device == m_device)
        return;
    // Editing the device text has reset m_device, so picking the same device again after an edit
    // also gets here and clears the fault.
    m_errorField->setText(QString());
    // Has to be copied before the next line moves the device into the event.
    m_device = device;
    m_bloc->add(find_price::SelectDevice{std::move(device)});
}

void FindPriceDialog::chooseError(std::optional<Error> error, bool moveOn)
{
    // The name is read before the error is moved into the event.
    m_errorField->setText(error ? error->name : QString());
    m_bloc->add(find_price::SelectError{std::move(error)});
    if (moveOn)
        focusNextChild();
}

// False as long as the dialog itself is not on screen, even while a price is loading, because
// isVisible takes the parents into account.
bool FindPriceDialog::showsProgress() const { return m_busy->isVisible(); }

QCoro::Task<bool> showFindPriceDialog(QWidget *parent, FindPriceInputs inputs)
{
    auto bloc = std::make_shared<FindPriceBloc>(inputs.devices, inputs.errors);
    auto *content = new FindPriceDialog(bloc);
    content->setMaximumWidth(kFindPriceWidth);
    auto *window = new DialogWindow(parent, new CustomDialog(content), kFindPriceWidth);
    window->setObjectName(u"findPriceDialog"_s);
    QObject::connect(content, &FindPriceDialog::closeRequested, window, &QDialog::reject);
    content->deviceField()->input()->setFocus();
    co_await runDialog(window);
    // Closed only after the window has finished, as the dialog sends its events to this bloc until
    // then.
    bloc->close();
    // The same result however the window was closed: the dialog only looks up a price and has no
    // choice to hand back.
    co_return false;
}

} // namespace corvalind
