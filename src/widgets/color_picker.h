#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

class QLineEdit;

namespace corvalind {

class SaturationValueArea;
class ChannelSlider;

// A colour chooser: a saturation/value area, a hue slider, an opacity slider and a hex input (AARRGGBB).
// Every change by the user is reported at once through `colorChanged`.
class ColorPicker : public QWidget
{
    Q_OBJECT
public:
    explicit ColorPicker(const QColor &initial = QColor(0, 0, 0, 0), QWidget *parent = nullptr);

    QColor color() const { return m_color; }
    // Sets the colour without reporting it as the user's change.
    void setColor(const QColor &color);
    QLineEdit *hexInput() const { return m_hex; }

    // Reads "AARRGGBB" or "RRGGBB" (opaque), with or without a leading '#'; nothing for anything else.
    static std::optional<QColor> parseHex(const QString &text);
    static QString toHex(const QColor &color);

Q_SIGNALS:
    void colorChanged(const QColor &color);

private:
    void changeByUser(const QColor &color, bool fromHex = false);
    void syncChildren(bool updateHex);

    QColor m_color;
    SaturationValueArea *m_area;
    ChannelSlider *m_hue;
    ChannelSlider *m_alpha;
    QLineEdit *m_hex;
};

} // namespace corvalind
