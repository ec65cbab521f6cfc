/*
 * Edits the shop's master data from two sources that meet on saving. Texts stay in the input
 * fields until save() reads them, while the tax switch and the two colours go into the bloc's
 * state as soon as they change. The colour swatches are drawn from that state, so a picked or
 * reset colour travels through the bloc before it shows. Fields are found by their label, which
 * ties the constructor and save() to the same strings.
 */
#include "features/settings/screens/shop_data/shop_data_screen.h"

#include "components/color_picker_dialog.h"
#include "components/container_icon_button.h"
#include "components/custom_text_field.h"
#include "features/settings/screens/page_pattern/settings_form_parts.h"
#include "repositories/store_repository/models/store_rules.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

const QString kOffsetHint = u"geben Sie hier die Anzahl an Aufträgen an, die Sie ca. durchgeführt haben, bevor Sie "
                            u"zu Corvalind gewechselt haben.\nMit dieser Information kann auf dem Fernseher-Modus "
                            u"die korrekte Zahl an Gesamtaufträgen angezeigt werden"_s;

// Waits for the colour dialog and hands the choice to `apply`. The parameters are taken by value
// because the coroutine goes on after its caller has returned, when references to the caller's
// temporaries would dangle.
QCoro::Task<> pickInto(QPointer<ShopDataScreen> self, QString title, QColor current, std::function<void(QColor)> apply)
{
    const std::optional<QColor> picked = co_await showColorPickerDialog(self, std::move(title), current);
    // The page may be destroyed while the dialog is open. `apply` captures the raw page pointer,
    // so it may run only while `self` is still set; a dialog that ends without a colour changes
    // nothing.
    if (self && picked)
        apply(*picked);
}

} // namespace

ShopDataScreen::ShopDataScreen(std::shared_ptr<ShopDataBloc> bloc, QWidget *parent)
    : SettingsPageFrame({.title = u"Shop-Daten"_s,
                         .saveLabel = u"Shop-Daten"_s,
                         .failureName = u"Shop-Daten"_s,
                         .failureArticle = u"der"_s,
                         .savedText = u"die Shop-Daten wurden erfolgreich gespeichert"_s},
                        parent)
    , m_bloc(std::move(bloc))
{
    setObjectName(u"shopDataScreen"_s);
    const Store &store = m_bloc->state().store;
    // Every text field goes through this helper, which also records it in `m_fields`; field()
    // cannot find one added in another way.
    const auto add = [this](SettingsFieldSpec spec) { m_fields << addField(settingsField(spec)); };
    add({.label = u"Shop-Name"_s, .text = store.storeName, .required = true, .textCheck = checkShopName});
    add({.label = u"Straße und Hausnummer"_s, .text = store.street, .required = true});
    add({.label = u"Postleitzahl"_s, .text = store.plz, .kind = CustomKeyboardType::integer, .required = true});
    add({.label = u"Ort"_s, .text = store.city, .required = true});
    add({.label = u"Telefonnummer"_s, .text = store.telephoneNumber, .required = true});
    add({.label = u"E-Mail"_s, .text = store.email, .kind = CustomKeyboardType::email, .required = true});
    add({.label = u"Website"_s, .text = store.url.value_or(QString())});
    add({.label = taxNumberLabel(),
         .text = store.taxNumber,
         .description = taxNumberDescription(),
         .maxLength = kTaxNumberMaxLength});
    add({.label = u"Anzahl externer Aufträge"_s,
         .text = QString::number(store.jobOffset),
         .kind = CustomKeyboardType::integer,
         .description = kOffsetHint,
         .textCheck = checkWholeNumber});

    form()->addWidget(settingsHeading(u"Kleinunternehmer:"_s));
    // The box is set from the state once, here. The builder below refreshes the swatches but not
    // this box.
    form()->addWidget(settingsCheckBox(u"Kleinunternehmer"_s, m_bloc->state().fields.vatFree, [this](bool on) {
        m_bloc->add(
            store_settings::ChangeFields<ShopDataFields>{[on](ShopDataFields &fields) { fields.vatFree = on; }});
    }));
    form()->addWidget(colorRow(u"Appfarbe:"_s, u"Hauptfarbe auswählen"_s, true));
    form()->addWidget(colorRow(u"Sekundärfarbe:"_s, u"Sekundärfarbe auswählen"_s, false));
    setOnSave([this] { save(); });
    // The rows must exist by now, because colorRow() sets the two swatch pointers used here.
    connectBuilder(this, m_bloc, [this](const ShopDataState &state) {
        setSwatchColor(m_primarySwatch, state.fields.primary);
        setSwatchColor(m_secondarySwatch, state.fields.secondary);
    });
    followSettingsBloc(this, m_bloc);
}

// Returns the first field whose label equals `label` exactly, or null if there is none. save()
// uses the result without a null check, so a label changed in the constructor has to change there
// too.
CustomTextField *ShopDataScreen::field(const QString &label) const
{
    for (CustomTextField *field : m_fields) {
        if (field->options().label == label)
            return field;
    }
    return nullptr;
}

// Builds a heading above a line with swatch, picker and reset button. `primary` decides which
// colour, default, object names and member pointer the row uses, so one function serves both theme
// colours.
QWidget *ShopDataScreen::colorRow(const QString &heading, const QString &tooltip, bool primary)
{
    auto *row = new QWidget;
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(settingsHeading(heading));
    auto *line = new QHBoxLayout;
    const ShopDataFields &fields = m_bloc->state().fields;
    QWidget *swatch = colorSwatch(primary ? fields.primary : fields.secondary);
    swatch->setObjectName(primary ? u"primarySwatch"_s : u"secondarySwatch"_s);
    (primary ? m_primarySwatch : m_secondarySwatch) = swatch;
    line->addWidget(swatch);
    auto *pick = new QToolButton;
    pick->setText(u"🎨"_s);
    pick->setToolTip(tooltip);
    pick->setAccessibleName(tooltip);
    connect(pick, &QToolButton::clicked, this, [this, primary] { pickColor(primary); });
    line->addWidget(pick);
    // fromRgba() takes the alpha from the constant as well. The colour is captured by value, since
    // the reset button is pressed long after this function has returned.
    const QColor fallback = QColor::fromRgba(primary ? kDefaultAppColor : kDefaultSecondaryColor);
    auto *reset = new ContainerIconButton({.onPressed = [this, primary, fallback] { setColor(primary, fallback); },
                                           .label = u"Zurücksetzen"_s,
                                           .expand = false});
    reset->setObjectName(primary ? u"resetPrimary"_s : u"resetSecondary"_s);
    line->addWidget(reset);
    line->addStretch(1);
    column->addLayout(line);
    return row;
}

void ShopDataScreen::pickColor(bool primary)
{
    const ShopDataFields &fields = m_bloc->state().fields;
    // The task is not awaited: the click handler returns while the dialog is open. The current
    // colour is copied into the call, so a later state change does not affect what the dialog
    // started with.
    pickInto(this, primary ? u"Appfarbe:"_s : u"Sekundärfarbe:"_s, primary ? fields.primary : fields.secondary,
             [this, primary](QColor color) { setColor(primary, color); });
}

// Does not touch the swatch: the change goes to the bloc, and the builder in the constructor
// repaints from the new state. The picker and the reset button both end here.
void ShopDataScreen::setColor(bool primary, const QColor &color)
{
    m_bloc->add(store_settings::ChangeFields<ShopDataFields>{
        [primary, color](ShopDataFields &fields) { (primary ? fields.primary : fields.secondary) = color; }});
}

void ShopDataScreen::save()
{
    const auto text = [this](const QString &label) { return field(label)->text(); };
    // Takes the texts as they stand at this moment, so typing after the save has started is not
    // part of it. The tax number is trimmed here; the other texts are passed on as the fields
    // return them.
    Store::Changes typed{.city = text(u"Ort"_s),
                         .email = text(u"E-Mail"_s),
                         .jobOffset = wholeNumber(text(u"Anzahl externer Aufträge"_s), 0),
                         .plz = text(u"Postleitzahl"_s),
                         .storeName = text(u"Shop-Name"_s),
                         .street = text(u"Straße und Hausnummer"_s),
                         .taxNumber = text(taxNumberLabel()).trimmed(),
                         .telephoneNumber = text(u"Telefonnummer"_s),
                         .url = text(u"Website"_s)};
    // Runs when the bloc handles the event, with the opened store and the current fields as
    // arguments, so `typed` is captured by value. Colours and tax switch are taken from `fields`
    // rather than from the widgets.
    m_bloc->add(store_settings::SaveStore<ShopDataFields>{[typed](const Store &opened, const ShopDataFields &fields) {
        // A captured value is const in this lambda, hence the copy before the remaining members
        // are set.
        Store::Changes changes = typed;
        changes.appColor = fields.primary;
        changes.secondaryColor = fields.secondary;
        changes.vatFree = fields.vatFree;
        return opened.copyWith(changes);
    }});
}

} // namespace corvalind
