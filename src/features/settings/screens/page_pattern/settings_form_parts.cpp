/*
 * Creates the widgets that settings pages are put together from, so that labels, object names and
 * change reports follow one scheme. The builders return widgets without a parent, and the caller
 * takes them over by adding them to a layout. Start values are set before any change signal is
 * connected, so filling a page does not report a change.
 */
#include "features/settings/screens/page_pattern/settings_form_parts.h"
#include "components/theme.h"

#include "components/custom_list_tile.h"
#include "components/custom_text_field.h"
#include "widgets/toggle_switch.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>

#include <memory>

using namespace Qt::StringLiterals;

namespace corvalind {

CustomTextField *settingsField(const SettingsFieldSpec &spec)
{
    // The check reads the text of the field it belongs to, which exists only once the options are given.
    auto self = std::make_shared<QPointer<CustomTextField>>();
    // Stays empty when the spec has no check of its own, so no extra validator is passed on.
    std::function<std::optional<QString>()> check;
    if (spec.textCheck) {
        // The shared pointer holds a QPointer, not the field, so the field's own validator does
        // not keep it alive. While the pointer is null the check reports no error.
        check = [self, textCheck = spec.textCheck]() -> std::optional<QString> {
            return *self ? textCheck((*self)->text()) : std::nullopt;
        };
    }
    auto *field = new CustomTextField({.label = spec.label,
                                       .keyboardType = spec.kind,
                                       .required = spec.required,
                                       .obscureText = spec.kind == CustomKeyboardType::password,
                                       .description = spec.description,
                                       .maxLength = spec.maxLength,
                                       .extraValidator = check});
    *self = field;
    field->setObjectName(spec.label);
    field->setText(spec.text);
    return field;
}

QLabel *settingsHeading(const QString &text)
{
    auto *label = new QLabel(text);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QLabel *settingsHint(const QString &text)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    setMutedText(label);
    return label;
}

// `changed` must hold a function, as it is called without a test; settingsSwitchTile() below
// accepts an empty one.
QCheckBox *settingsCheckBox(const QString &text, bool checked, std::function<void(bool)> changed)
{
    auto *box = new QCheckBox(text);
    box->setObjectName(text);
    box->setChecked(checked);
    QObject::connect(box, &QCheckBox::toggled, box, [changed = std::move(changed)](bool on) { changed(on); });
    return box;
}

QWidget *settingsSwitchTile(const SettingsSwitchSpec &spec)
{
    auto *toggle = new ToggleSwitch;
    toggle->setObjectName(spec.title);
    toggle->setAccessibleName(spec.title);
    toggle->setChecked(spec.on);
    QObject::connect(toggle, &ToggleSwitch::toggled, toggle, [changed = spec.changed](bool on) {
        if (changed)
            changed(on);
    });
    // A tap on the tile flips the switch instead of calling `changed` itself, so a tap on either
    // runs through the one connection above and the shown position matches the reported one.
    auto *tile = new CustomListTile({.icon = spec.icon,
                                     .title = spec.title,
                                     .trailing = toggle,
                                     .onTap = [toggle] { toggle->toggle(); },
                                     .heading = spec.heading,
                                     .description = spec.description});
    return tile;
}

QWidget *colorSwatch(const QColor &color)
{
    auto *swatch = new QLabel;
    // The side of 40 belongs to the radius of 20 in setSwatchColor(): half the side makes the
    // square a circle, so both have to change together.
    swatch->setFixedSize(40, 40);
    setSwatchColor(swatch, color);
    return swatch;
}

// Can be called again to recolour a swatch, since both properties are replaced. HexArgb puts alpha
// first: half-transparent red (255, 0, 0, 128) gives "#80ff0000" in the style and "#80FF0000" as
// the description.
void setSwatchColor(QWidget *swatch, const QColor &color)
{
    swatch->setStyleSheet(u"background-color: %1; border-radius: 20px;"_s.arg(color.name(QColor::HexArgb)));
    swatch->setAccessibleDescription(color.name(QColor::HexArgb).toUpper());
}

} // namespace corvalind
