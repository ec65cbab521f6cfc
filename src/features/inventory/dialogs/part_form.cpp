/*
 * Builds the product entry form and converts between its widgets and a Part. With a part
 * repository the name field also searches the catalogue, and a picked product is held in
 * m_existing, which locks the other product fields and pins the switches until the name is edited
 * or the selection is dropped. Switch clicks, picks and fills end in refresh(), which derives
 * visibility and editability from the switches and m_existing. The widgets are created once by
 * build() in the constructor, and result() validates and reads them back.
 */
#include "features/inventory/dialogs/part_form.h"

#include "components/custom_text_field.h"
#include "components/text_field_rules.h"
#include "components/theme.h"
#include "core/cache.h"
#include "core/utils/number_format.h"
#include "widgets/toggle_switch.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

const QString kServiceLabel = u"Dienstleistung"_s;

QLabel *greyText(const QString &text)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    setMutedText(label);
    return label;
}

// Spaces around the number are accepted, so " 12 " gives 12. Empty text, "3,5" or a value too
// large for 64 bits gives the fallback.
qint64 wholeNumber(const QString &text, qint64 fallback)
{
    bool ok = false;
    const qint64 value = text.trimmed().toLongLong(&ok);
    return ok ? value : fallback;
}

// Rounds to two decimals, halves away from zero: 12.346 becomes 1234.6, then 1235, then 12.35.
double cents(double value) { return std::round(value * 100.0) / 100.0; }

// The task is taken by value so that this coroutine's frame owns it during the wait; a reference
// to the caller's temporary would dangle after the first suspension. The total comes from the page
// and can exceed the number of items handed over.
QCoro::Task<SuggestionResult> asSuggestions(QCoro::Task<RecordPage<Device>> devices)
{
    const RecordPage<Device> page = co_await std::move(devices);
    SuggestionResult result{.total = int(page.first)};
    for (const Device &device : page.second)
        result.items << QVariant::fromValue(device);
    co_return result;
}

QCoro::Task<SuggestionResult> asSuggestions(QCoro::Task<RecordPage<Part>> parts)
{
    const RecordPage<Part> page = co_await std::move(parts);
    SuggestionResult result{.total = int(page.first)};
    for (const Part &part : page.second)
        result.items << QVariant::fromValue(part);
    co_return result;
}

QVariantList chipsOf(const QList<Device> &devices)
{
    QVariantList chips;
    for (const Device &device : devices)
        chips << QVariant::fromValue(device);
    return chips;
}

} // namespace

PartForm::PartForm(PartFormInputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
{
    build();
}

// Joining m_fields makes the field part of the validation in result() and lets field() find it by
// its label. The caller still has to place it in a layout.
CustomTextField *PartForm::addField(const QString &label, int keyboard, bool required, const QString &help)
{
    auto *field = new CustomTextField(
        {.label = label, .keyboardType = CustomKeyboardType(keyboard), .required = required, .description = help});
    field->setObjectName(label);
    m_fields << field;
    return field;
}

// Compares object names, which are set to the labels, and returns null when none matches. The
// device field is not in m_fields, so its label finds nothing here.
CustomTextField *PartForm::field(const QString &label) const
{
    for (CustomTextField *field : m_fields)
        if (field->objectName() == label)
            return field;
    return nullptr;
}

void PartForm::build()
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The callbacks below hold this guarded pointer instead of a bare one, as a suggestion or
    // selection may arrive after the form is gone.
    QPointer<PartForm> self(this);
    CustomTextFieldOptions name{.label = u"Produktbezeichnung"_s, .labelGenus = Genus::feminine, .required = true};
    if (m_inputs.parts) {
        const std::shared_ptr<PartRepository> parts = m_inputs.parts;
        const QList<Tax> taxes = m_inputs.taxes;
        // The field must not write the picked text itself: pickExisting() does so through fill(),
        // once the devices are loaded.
        name.fillOnSelect = false;
        name.suggestions = [parts, taxes](QString text) {
            return asSuggestions(parts->queryParts(std::move(text), {.noService = true, .taxes = taxes}));
        };
        name.showNone = true;
        // A new product is typed, not picked: the field needs a text, not a chosen product.
        name.required = false;
        // Takes over the check that the required flag would have made, and accepts text that
        // matches no product. Blanks alone count as empty.
        name.extraValidator = [self]() -> std::optional<QString> {
            if (self && self->m_name->text().trimmed().isEmpty())
                return emptyMessage(u"Produktbezeichnung"_s);
            return std::nullopt;
        };
        name.itemText = [](const QVariant &item) { return item.value<Part>().toString(); };
        name.onSelected = [self](std::optional<QVariant> item) {
            if (!self)
                return;
            // Dropping the selection unlocks the form but leaves the values in place, so they can
            // serve as the start of a new product.
            if (item)
                self->pickExisting(item->value<Part>());
            else
                self->setExisting(std::nullopt);
        };
        // Typing turns a picked product back into a new one with the values shown.
        name.onChanged = [self] {
            if (self && !self->m_filling && self->m_existing && self->m_name->text() != self->m_existing->toString())
                self->setExisting(std::nullopt);
        };
    }
    m_name = new CustomTextField(std::move(name));
    m_name->setObjectName(u"Produktbezeichnung"_s);
    m_fields << m_name;
    column->addWidget(m_name);
    m_number = addField(u"Produktnummer"_s, int(CustomKeyboardType::text), false,
                        u"Lassen Sie das Feld leer um eine SKU generieren zu lassen"_s);
    column->addWidget(m_number);
    m_description = new CustomTextField(
        {.label = u"Produktbeschreibung"_s, .keyboardType = CustomKeyboardType::multiline, .maxLength = 1000});
    m_description->setObjectName(u"Produktbeschreibung"_s);
    m_fields << m_description;
    column->addWidget(m_description);
    column->addWidget(buildDevices());

    m_stockFields = new QWidget;
    auto *stock = new QVBoxLayout(m_stockFields);
    stock->setContentsMargins(0, 0, 0, 0);
    m_quality = addField(u"Qualität"_s, int(CustomKeyboardType::text));
    m_color = addField(u"Farbe"_s, int(CustomKeyboardType::text));
    m_storage = addField(u"Lager"_s, int(CustomKeyboardType::text));
    m_warnAt = addField(u"Warnen bei"_s, int(CustomKeyboardType::integer), false,
                        u"Sinkt die Anzahl verfügbarer Produkte unter dieses Level, wird eine Warnung angezeigt"_s);
    for (QWidget *widget : {m_quality, m_color, m_storage, m_warnAt})
        stock->addWidget(widget);
    // Without a count m_count is not created, which is why the other methods test it before use
    // and take 1 as the count.
    if (m_inputs.withCount) {
        m_count = addField(u"Anzahl"_s, int(CustomKeyboardType::integer), true,
                           u"Anzahl dieses Produkts in der Bestellung / Lieferung"_s);
        stock->addWidget(m_count);
    }
    column->addWidget(m_stockFields);

    auto *prices = new QHBoxLayout;
    m_netPrice = addField(u"Preis B2B (Netto)"_s, int(CustomKeyboardType::decimal));
    m_grossPrice = addField(u"Preis B2C (Brutto)"_s, int(CustomKeyboardType::decimal));
    prices->addWidget(m_netPrice);
    prices->addWidget(m_grossPrice);
    column->addLayout(prices);
    column->addWidget(buildTax());
    column->addWidget(buildSwitches());
    // Has to come last, because refresh() touches widgets from every section above. A new product
    // starts as a stocked one with serial numbers on.
    applySwitches(false, true, false);
}

// Devices are held in m_chosen and shown as chips; the text in this field is just a search term
// and is not read by result().
QWidget *PartForm::buildDevices()
{
    QPointer<PartForm> self(this);
    const std::shared_ptr<DeviceRepository> devices = m_inputs.devices;
    CustomTextFieldOptions options{
        .label = u"Geräte"_s,
        .itemName = u"Gerät"_s,
        .fillOnSelect = false,
        .onFocusLost =
            [self](std::optional<SuggestionResult>, int) {
                // Leftover search text is cleared when the focus leaves, so it cannot be mistaken
                // for a chosen device.
                if (self)
                    self->m_devices->setText(QString());
            },
        .suggestions = [devices](QString text) { return asSuggestions(devices->queryDevices(std::move(text))); },
        .onSelected =
            [self](std::optional<QVariant> item) {
                if (self && item)
                    self->toggleDevice(item->value<Device>());
            },
        .chips = QVariantList(),
        .multiSelect = true,
        .chipLabel = [](const QVariant &item) { return item.value<Device>().toString(); },
        .itemText = [](const QVariant &item) { return item.value<Device>().toString(); }};
    // Creating a device is offered only if the caller supplied a way to open the device page,
    // since createDevice() calls it without a check.
    if (m_inputs.routeToDevice)
        options.onCreate = [self] {
            if (self)
                self->createDevice();
        };
    m_devices = new CustomTextField(std::move(options));
    m_devices->setObjectName(u"Geräte"_s);
    return m_devices;
}

QWidget *PartForm::buildTax()
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 10, 0, 0);
    auto *heading = new QLabel(u"Steuersatz:"_s);
    heading->setStyleSheet(u"font-weight: bold;"_s);
    column->addWidget(heading);
    column->addWidget(
        greyText(u"Legen Sie mögliche Steuersätze unter\nEinstellungen > Allgemeine Einstellungen > Steuersätze an"_s));
    m_tax = new QComboBox;
    m_tax->setPlaceholderText(u"Steuersatz"_s);
    m_tax->setAccessibleName(u"Steuersatz"_s);
    // This entry takes index 0 and moves the rates up by one: m_inputs.taxes[0] sits at index 1.
    // fill(), startNew() and result() rely on that shift.
    m_tax->addItem(u"Kein Steuersatz"_s);
    for (const Tax &tax : m_inputs.taxes)
        m_tax->addItem(formatDecimal(tax.tax) + u" %"_s);
    // Index -1 shows the placeholder, meaning nothing chosen yet. result() treats it like "Kein
    // Steuersatz": the part gets no rate.
    m_tax->setCurrentIndex(-1);
    column->addWidget(m_tax);
    return box;
}

QWidget *PartForm::buildSwitches()
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 10, 0, 0);
    auto row = [column](ToggleSwitch *toggle, const QString &title, QList<QWidget *> texts) {
        auto *line = new QHBoxLayout;
        toggle->setAccessibleName(title);
        line->addWidget(toggle, 0, Qt::AlignTop);
        auto *words = new QVBoxLayout;
        words->addWidget(new QLabel(title));
        for (QWidget *text : texts)
            words->addWidget(text);
        line->addLayout(words, 1);
        column->addLayout(line);
    };
    m_service = new ToggleSwitch;
    m_serial = new ToggleSwitch;
    m_time = new ToggleSwitch;
    m_serialWarning = new QLabel(m_inputs.withCount ? u"Kann nach dem Anlegen nicht mehr aktiviert werden!"_s
                                                    : u"Kann nach dem Speichern nicht mehr aktiviert werden!"_s);
    m_serialWarning->setStyleSheet(u"color: #F44336;"_s);
    row(m_service, kServiceLabel, {});
    row(m_serial, u"Seriennummer nutzen"_s,
        {greyText(u"Jedem Teil wird eine individuelle Seriennummer zugeordnet,\nmit der das Teil später genau "
                  u"verfolgt werden kann"_s),
         m_serialWarning});
    row(m_time, u"Anteilige Stückzahlen"_s, {greyText(u"Nur verfügbar, wenn das Produkt eine Dienstleistung ist"_s)});
    // The switches depend on each other; a picked product of the catalogue keeps its own.
    connect(m_service, &QAbstractButton::clicked, this, [this](bool on) {
        // Turning the service on or off clears the serial switch, and shares of a unit survive
        // only while the service is on. The clicked signal does not fire for setChecked(), so
        // applySwitches() does not call back into these handlers.
        if (!m_existing)
            applySwitches(on, false, on && m_time->isChecked());
        else
            refresh();
    });
    connect(m_serial, &QAbstractButton::clicked, this, [this](bool on) {
        const bool refused = on && m_inputs.storedUseSerial && !*m_inputs.storedUseSerial;
        if (!m_existing && !refused)
            applySwitches(false, on, false);
        else
            refresh();
    });
    connect(m_time, &QAbstractButton::clicked, this, [this](bool on) {
        // Shares of a unit exist for services alone, so a click here in either direction leaves
        // the product a service without serial numbers.
        if (!m_existing)
            applySwitches(true, false, on);
        else
            refresh();
    });
    return box;
}

// Sets the three together before the single refresh(), so visibility is not worked out from a
// half-changed combination.
void PartForm::applySwitches(bool service, bool serial, bool time)
{
    m_service->setChecked(service);
    m_serial->setChecked(serial);
    m_time->setChecked(time);
    refresh();
}

void PartForm::refresh()
{
    // The picked product's own switches are put back first: a click has already flipped the button
    // when its handler runs, and the visibility below is read from the switches.
    if (m_existing)
        applySwitchesFrom(*m_existing);
    for (QWidget *widget : {static_cast<QWidget *>(m_quality), static_cast<QWidget *>(m_color),
                            static_cast<QWidget *>(m_storage), static_cast<QWidget *>(m_warnAt)})
        widget->setVisible(!m_service->isChecked());
    if (m_count)
        m_count->setVisible(!m_service->isChecked());
    m_serialWarning->setVisible(!m_serial->isChecked());
    // The name field and the count are left out of the lock: editing the name is the way back to a
    // new product, and the count belongs to the order, not to the product.
    const bool editable = !m_existing;
    for (CustomTextField *field :
         {m_number, m_description, m_devices, m_quality, m_color, m_storage, m_warnAt, m_netPrice, m_grossPrice})
        field->setFieldEnabled(editable);
    m_tax->setEnabled(editable);
}

// Sets the buttons without calling refresh(), which itself calls this method and would otherwise
// recurse without end.
void PartForm::applySwitchesFrom(const Part &part)
{
    m_service->setChecked(part.service);
    m_serial->setChecked(part.useSerial);
    m_time->setChecked(part.enableTime);
}

// Picking a device a second time removes it, matched by id and not by its other values. The text
// is cleared so the next search starts empty.
void PartForm::toggleDevice(const Device &device)
{
    const auto same = [&device](const Device &chosen) { return chosen.id == device.id; };
    if (std::any_of(m_chosen.cbegin(), m_chosen.cend(), same))
        m_chosen.removeIf(same);
    else
        m_chosen << device;
    m_devices->setChips(chipsOf(m_chosen));
    m_devices->setText(QString());
}

QCoro::Task<> PartForm::createDevice()
{
    QPointer<PartForm> self(this);
    // A local copy keeps the callable alive during the wait, even if the form and its m_inputs are
    // destroyed meanwhile.
    const RouteToDevice route = m_inputs.routeToDevice;
    DeviceRouteArguments arguments{.closeOnSave = true};
    co_await route(this, std::move(arguments));
    // The form may have been closed while the device page was open, so no member is touched before
    // this check.
    if (!self)
        co_return;
    // The new device comes back through the cache and is absent if none was stored. The entry is
    // emptied after use: found again on the next return, the same device would be toggled off.
    if (const std::optional<Device> created = cache().get<Device>(cache_keys::createdDevice)) {
        toggleDevice(*created);
        cache().setNothing(cache_keys::createdDevice);
    }
    m_devices->setFocus();
}

void PartForm::startNew()
{
    // Index 1 is the first configured rate, after "Kein Steuersatz" at 0. Without rates the
    // placeholder stays.
    m_tax->setCurrentIndex(m_inputs.taxes.isEmpty() ? -1 : 1);
    if (m_count)
        m_count->setText(u"1"_s);
}

void PartForm::setExisting(std::optional<Part> part)
{
    m_existing = std::move(part);
    refresh();
}

// Loads the devices before filling, because the product holds just their ids while the chips need
// whole devices. The product is taken by value, so it outlives the suggestion it came from.
QCoro::Task<> PartForm::pickExisting(Part part)
{
    QPointer<PartForm> self(this);
    QList<Device> devices = co_await m_inputs.devices->listDevicesById(part.devices);
    if (!self)
        co_return;
    // Read after the wait, so a count typed while the devices were loading is kept.
    const qint64 count = m_count ? wholeNumber(m_count->text(), 1) : 1;
    fill(part, count, std::move(devices), true);
}

void PartForm::fill(const Part &part, qint64 count, QList<Device> devices, bool existing)
{
    // While this is set, the name field's onChanged does nothing. Otherwise, picking a second
    // product would compare its name with the first one still in m_existing and drop the selection
    // midway.
    m_filling = true;
    // A picked product is shown by its toString() text, the same text onChanged compares against.
    // In other cases the field holds the plain name.
    m_name->setText(existing && m_inputs.parts ? part.toString() : part.name);
    m_number->setText(part.partNumber);
    m_description->setText(part.description);
    m_quality->setText(part.quality);
    m_color->setText(part.color.value_or(QString()));
    m_storage->setText(part.storage);
    m_warnAt->setText(QString::number(part.warnAt));
    m_netPrice->setText(formatDecimal(part.priceNettoB2B));
    m_grossPrice->setText(formatDecimal(part.priceBruttoB2C));
    if (m_count)
        m_count->setText(QString::number(count));
    // Finds the rate by id and stores its index plus one: a match at taxes[2] selects entry 3. A
    // part without a rate shows the placeholder.
    int taxIndex = 0;
    for (qsizetype i = 0; i < m_inputs.taxes.size(); ++i)
        if (part.tax && m_inputs.taxes[i].id == part.tax->id)
            taxIndex = int(i) + 1;
    m_tax->setCurrentIndex(part.tax ? taxIndex : -1);
    m_chosen = std::move(devices);
    m_devices->setChips(chipsOf(m_chosen));
    applySwitchesFrom(part);
    // Must be set before refresh(), which would otherwise put back the switches of the product
    // picked earlier and lock the fields for it.
    m_existing = existing ? std::optional<Part>(part) : std::nullopt;
    refresh();
    m_filling = false;
}

// Returns nothing if a field fails validation. Otherwise a fresh Part is put together from the
// widgets, with availability, count in stock and hidden flag set to fixed starting values instead
// of being taken from a picked product.
std::optional<PartFormResult> PartForm::result()
{
    if (!CustomTextField::validateAll(m_fields))
        return std::nullopt;
    Part part;
    for (const Device &device : m_chosen)
        part.devices << device.id;
    part.partNumber = m_number->text();
    // For a picked product the field shows its toString() text, so the real name is taken from
    // m_existing.
    part.name = m_existing && m_inputs.parts ? m_existing->name : m_name->text();
    part.description = m_description->text();
    part.storage = m_storage->text();
    part.quality = m_quality->text();
    part.color = m_color->text();
    part.priceNettoB2B = cents(readDecimal(m_netPrice->text()));
    part.priceBruttoB2C = cents(readDecimal(m_grossPrice->text()));
    const int taxIndex = m_tax->currentIndex();
    // Undoes the shift from buildTax(): entry 3 is taxes[2], while -1 and 0 leave the part without
    // a rate.
    if (taxIndex > 0 && taxIndex <= m_inputs.taxes.size())
        part.tax = m_inputs.taxes[taxIndex - 1];
    // An empty or unreadable warning level becomes 0, whereas an unreadable count below becomes 1.
    part.warnAt = wholeNumber(m_warnAt->text(), 0);
    part.service = m_service->isChecked();
    part.enableTime = m_time->isChecked();
    part.useSerial = m_serial->isChecked();
    part.availableCount = 0;
    part.partStatus = PartAvailabilityStatus::available;
    part.hidden = false;
    // The id marks the result as the catalogue product that was picked; for a newly typed one it
    // keeps its default.
    if (m_existing)
        part.id = m_existing->id;
    const qint64 count = m_count ? wholeNumber(m_count->text(), 1) : 1;
    return PartFormResult{std::move(part), count, m_chosen};
}

} // namespace corvalind
