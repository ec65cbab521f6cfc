#pragma once

#include "components/text_field_rules.h"

#include <QColor>
#include <QIcon>
#include <QString>

#include <functional>
#include <optional>

class QCheckBox;
class QLabel;
class QWidget;

namespace corvalind {

class CustomTextField;

// A form field of a settings page, filled with the stored value. Its name for tests is the label.
struct SettingsFieldSpec
{
    QString label;
    QString text{};
    CustomKeyboardType kind = CustomKeyboardType::text;
    bool required = false;
    QString description{};
    std::optional<int> maxLength{};
    // The field's own check of its text, after the checks of its kind.
    std::function<std::optional<QString>(const QString &)> textCheck{};
};
CustomTextField *settingsField(const SettingsFieldSpec &spec);

// A bold heading line of a settings page ("Appfarbe:").
QLabel *settingsHeading(const QString &text);
// A grey explanation under a heading.
QLabel *settingsHint(const QString &text);
// A check box that reports each change.
QCheckBox *settingsCheckBox(const QString &text, bool checked, std::function<void(bool)> changed);

// A settings row with a switch: an optional heading and grey explanation above a rounded tile with the icon, the
// title and the switch (named after the title), which reports each change.
struct SettingsSwitchSpec
{
    QString heading{};
    QString description{};
    QIcon icon{};
    QString title;
    bool on = false;
    std::function<void(bool)> changed{};
};
QWidget *settingsSwitchTile(const SettingsSwitchSpec &spec);

// A round swatch of a colour, 40 across, with the colour as its accessible description.
QWidget *colorSwatch(const QColor &color);
void setSwatchColor(QWidget *swatch, const QColor &color);

} // namespace corvalind
