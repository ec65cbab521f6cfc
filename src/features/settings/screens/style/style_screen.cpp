/*
 * Edits the shop's display options: switches, a marker colour and two numbered styles with a
 * preview text. Changes run in a circle: a control calls change(), the bloc applies the given
 * function to its fields, and render() sets the controls from the new state. Saving is a separate
 * event that applies those fields to the opened store. The constructor builds the widgets before
 * it connects the bloc, because render() uses them without null checks.
 */
#include "features/settings/screens/style/style_screen.h"

#include "components/color_picker_dialog.h"
#include "components/container_icon_button.h"
#include "features/settings/screens/page_pattern/settings_form_parts.h"
#include "features/settings/screens/settings_icons.h"
#include "widgets/toggle_switch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

const QString kImeiTitle = u"\"IMEI / Seriennummer\""_s;
const QString kNoCodeTitle = u"\"Code nicht angeben\" Option"_s;

} // namespace

QString labelStylePreview(qint64 style) { return u"<b>Etiketten Style %1:</b>"_s.arg(style); }

// Style 2 offers the customer two choices; any other number gets the text with three. The line
// breaks are HTML, so the label showing it has to use rich text.
QString estimateStylePreview(qint64 style)
{
    const QString choice = style == 2 ? u"Der Kunde kann zwischen 2 Optionen auswählen<br>(Reparatur ausführen, Gerät "
                                        u"unrepariert zurück)"_s
                                      : u"Der Kunde kann zwischen 3 Optionen auswählen<br>(Reparatur ausführen, Gerät "
                                        u"unrepariert zurück, Gerät entsorgen)"_s;
    // The first arg() fills the number and the second the text, so a percent sign followed by a
    // digit in the text would not be taken for a place to fill.
    return u"<b>Kostenvoranschlag Style %1:</b><br><span style=\"color: grey\">%2</span>"_s.arg(style).arg(choice);
}

GeneralSettingsStyleScreen::GeneralSettingsStyleScreen(std::shared_ptr<StyleBloc> bloc, QWidget *parent)
    : SettingsPageFrame({.title = style_texts::kTitle,
                         .saveLabel = style_texts::kTitle,
                         .failureName = style_texts::kSubject,
                         .failureArticle = u"der"_s,
                         .savedText = style_texts::kSaved},
                        parent)
    , m_bloc(std::move(bloc))
{
    setObjectName(u"styleScreen"_s);
    // The member pointer ties a switch to its field for writing. render() has its own list of
    // pairs for reading, so a new switch needs an entry in both places.
    addSwitch(
        Switch::repeatTime, u"Wiedervorlage: "_s,
        u"Ist die Wiedervorlage aktiviert, werden Aufträge in der Übersicht, wenn sich der Status innerhalb einer "
        u"bestimmten Zeit nicht ändert, farblich markiert.\nDie Zeit, nach der ein Auftrag markiert wird, kann "
        u"für jeden Status separat eingestellt werden."_s,
        u"Wiedervorlage anzeigen"_s, &StyleFields::showRepeatTime, SettingsIcon::Repeat);
    form()->addWidget(colorRow());
    addSwitch(Switch::imei, u"IMEI / Seriennummer: "_s,
              u"Ist diese Option aktiviert, steht überall im Bezug auf die IMEI / Seriennummer der Text "_s +
                  kImeiTitle +
                  u".\nReparieren Sie keine Geräte, die über eine IMEI verfügen, können Sie diese Option deaktivieren. "
                  u"Dann wird nur \"Seriennummer\" angezeigt."_s,
              kImeiTitle + u" anzeigen"_s, &StyleFields::showIMEI, SettingsIcon::Numbers);
    addSwitch(Switch::reducedColor, u"Reduzierte Farben: "_s,
              u"Ist diese Option aktiviert, werden einige Komponenten grau statt bunt angezeigt."_s,
              u"Reduzierte Farben"_s, &StyleFields::reducedColor, SettingsIcon::Palette);
    addSwitch(Switch::storagePlaces, u"Lagerfächer verwenden: "_s,
              u"Ist diese Option aktiviert, kann jeder Auftrag einem Lagerfach zugeordnet werden.\nNutzen Sie das "
              u"Lagerfachsystem nicht in Ihrem Ablauf, können Sie das Feature ausblenden."_s,
              u"Lagerfächer verwenden"_s, &StyleFields::useStoragePlaces, SettingsIcon::Storage);
    addSwitch(Switch::noCode, kNoCodeTitle + u": "_s,
              u"Ist diese Option aktiviert, haben Kunden auf dem Unterschriftenpad die Möglichkeit Ihren Code nicht "
              u"anzugeben."_s,
              kNoCodeTitle, &StyleFields::enableNoCode, SettingsIcon::Gesture);
    // An empty layout that keeps the list's place in the form. styleList() may replace the list
    // later, and the new one then appears above its preview again instead of at the end of the
    // page.
    m_labelHolder = new QVBoxLayout;
    form()->addLayout(m_labelHolder);
    form()->addWidget(previewRow(m_labelPreview));
    m_estimateHolder = new QVBoxLayout;
    form()->addLayout(m_estimateHolder);
    form()->addWidget(previewRow(m_estimatePreview));
    setOnSave([this] {
        // The fields know how to apply themselves to a store, so saving reads no widget.
        m_bloc->add(store_settings::SaveStore<StyleFields>{
            [](const Store &opened, const StyleFields &fields) { return fields.appliedTo(opened); }});
    });
    connectBuilder(this, m_bloc, [this](const StyleState &state) { render(state); });
    followSettingsBloc(this, m_bloc);
}

// The way for all edits on this page. `apply` is kept in the event and may run after the caller
// has returned, so it should capture values, not references to locals.
void GeneralSettingsStyleScreen::change(std::function<void(StyleFields &)> apply)
{
    m_bloc->add(store_settings::ChangeFields<StyleFields>{std::move(apply)});
}

void GeneralSettingsStyleScreen::addSwitch(Switch which, const QString &heading, const QString &description,
                                           const QString &title, bool StyleFields::*field, SettingsIcon icon)
{
    auto *toggle = new ToggleSwitch;
    toggle->setAccessibleName(title);
    // Captures the member pointer, so one handler serves whichever field was passed: flipping the
    // IMEI switch writes `showIMEI`.
    connect(toggle, &ToggleSwitch::toggled, this,
            [this, field](bool on) { change([field, on](StyleFields &fields) { fields.*field = on; }); });
    // A tap on the tile flips the switch instead of changing the field directly, so both ways
    // raise the same signal and send a single change.
    form()->addWidget(new CustomListTile({.icon = makeSettingsIcon(icon),
                                          .title = title,
                                          .trailing = toggle,
                                          .onTap = [toggle] { toggle->toggle(); },
                                          .heading = heading,
                                          .description = description}));
    // render() finds the switch by this key and uses it without a null check.
    m_switches.insert(which, toggle);
}

QWidget *GeneralSettingsStyleScreen::colorRow()
{
    auto *row = new QWidget;
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->addWidget(settingsHeading(u"Farbe:"_s));
    m_swatch = colorSwatch(m_bloc->state().fields.repeatColor);
    m_swatch->setObjectName(u"repeatSwatch"_s);
    line->addWidget(m_swatch);
    auto *pick = new QToolButton;
    pick->setIcon(makeSettingsIcon(SettingsIcon::Palette));
    pick->setToolTip(u"Hauptfarbe auswählen"_s);
    pick->setAccessibleName(u"Hauptfarbe auswählen"_s);
    connect(pick, &QToolButton::clicked, this, [this] { pickColor(); });
    line->addWidget(pick);
    auto *reset = new ContainerIconButton(
        {.onPressed =
             [this] {
                 // Goes through change() like a picked colour, so the swatch follows by way of the
                 // state. fromRgba() takes the alpha from the constant too.
                 change([](StyleFields &fields) { fields.repeatColor = QColor::fromRgba(kDefaultRepeatColor); });
             },
         .label = u"Zurücksetzen"_s,
         .expand = false});
    reset->setObjectName(u"resetRepeatColor"_s);
    m_reset = reset;
    line->addWidget(reset);
    line->addStretch(1);
    return row;
}

// `preview` is a reference to the caller's member pointer, which this function sets to the new
// label. The text stays empty until render() fills it.
QWidget *GeneralSettingsStyleScreen::previewRow(QLabel *&preview)
{
    auto *box = new QWidget;
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(settingsHeading(u"Vorschau"_s));
    preview = new QLabel;
    preview->setTextFormat(Qt::RichText);
    preview->setWordWrap(true);
    preview->setMinimumWidth(300);
    column->addWidget(preview);
    return box;
}

// The page can be destroyed while the dialog is open, so after the wait `self` has to be checked
// before any member is used.
QCoro::Task<> GeneralSettingsStyleScreen::pickColor()
{
    QPointer<GeneralSettingsStyleScreen> self(this);
    const QColor current = m_bloc->state().fields.repeatColor;
    const std::optional<QColor> chosen = co_await showColorPickerDialog(this, u"Wiedervorlage Farbe:"_s, current);
    // Cancelling, or choosing the colour the dialog started with, sends no event.
    if (self && chosen && *chosen != current)
        change([color = *chosen](StyleFields &fields) { fields.repeatColor = color; });
}

// Returns the list to show for `options`: the old one if it already marks the right row, otherwise
// a new one. Styles count from 1 and rows from 0, so style 2 with an offset of 1 is compared with
// row 1. The caller has to store the result, because the old pointer may be invalid afterwards.
CustomListTileList *GeneralSettingsStyleScreen::styleList(QVBoxLayout *holder, CustomListTileList *old,
                                                          CustomListTileList::Options options)
{
    // The list draws its mark when it is made: a new choice makes it anew.
    if (old && old->markedRow() == options.selectedIndex - options.indexOffset)
        return old;
    // On the first call `old` is null and the delete does nothing. Later it takes the old list out
    // of the holder, so that two lists never stand there together.
    delete old;
    auto *list = new CustomListTileList(std::move(options));
    holder->addWidget(list);
    return list;
}

void GeneralSettingsStyleScreen::render(const StyleState &state)
{
    const StyleFields &fields = state.fields;
    // Pairs each switch with its value in the state. A switch left out here would keep its
    // position when the state changes.
    for (auto [which, on] :
         {std::pair{Switch::repeatTime, fields.showRepeatTime}, std::pair{Switch::imei, fields.showIMEI},
          std::pair{Switch::reducedColor, fields.reducedColor},
          std::pair{Switch::storagePlaces, fields.useStoragePlaces}, std::pair{Switch::noCode, fields.enableNoCode}}) {
        ToggleSwitch *toggle = m_switches.value(which);
        // Without the blocker setChecked() would raise toggled() and send the value just received
        // back to the bloc as a new change. It ends with each pass of the loop, so user input is
        // heard again.
        const QSignalBlocker quiet(toggle);
        toggle->setChecked(on);
    }
    setSwatchColor(m_swatch, fields.repeatColor);
    // `selectedIndex` is the style number itself, counted from 1; `indexOffset` tells the list how
    // far that is from its row. Options are put together on every render, but the list is replaced
    // only when the marked row differs.
    m_labelStyles = styleList(
        m_labelHolder, m_labelStyles,
        {.options = {u"Etikett Style 1"_s, u"Etikett Style 2"_s},
         .selectedIndex = int(fields.etikettStyle),
         .onSelect = [this](int value) { change([value](StyleFields &f) { f.etikettStyle = value; }); },
         .heading = u"Etiketten Style: "_s,
         .description = u"Mit dieser Option kann zwischen den zwei verschiedenen Etiketten Styles gewechselt werden."_s,
         .indexOffset = 1});
    m_estimateStyles = styleList(
        m_estimateHolder, m_estimateStyles,
        {.options = {u"KVA Style 1"_s, u"KVA Style 2"_s},
         .selectedIndex = int(fields.kvaStyle),
         .onSelect = [this](int value) { change([value](StyleFields &f) { f.kvaStyle = value; }); },
         .heading = u"Kostenvoranschlag Style: "_s,
         .description = u"Mit dieser Option kann zwischen den zwei verschiedenen "
                        u"Kostenvoranschlag Styles gewechselt werden."_s,
         .indexOffset = 1});
    // The previews take their number from the same state as the lists, so both show the same style
    // after each render.
    m_labelPreview->setText(labelStylePreview(fields.etikettStyle));
    m_estimatePreview->setText(estimateStylePreview(fields.kvaStyle));
}

} // namespace corvalind
