/*
 * Keeps one colour in step across a painted area, two sliders and a hex field. The painted
 * controls hold only what they need to draw and report picks through callbacks; they never change
 * their own position. Each user change goes through changeByUser, which stores the colour,
 * refreshes the children and then emits the signal, while setColor does the same without the
 * signal. The area also holds the hue for the whole picker, because a grey colour may carry none.
 */
#include "widgets/color_picker.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <functional>

namespace corvalind {
namespace {
constexpr int kPickerWidth = 300;
constexpr int kSliderHeight = 22;
constexpr int kKnobRadius = 9;

// While a button is held, Qt goes on sending moves from outside the widget; clamping pins those
// picks to the nearest edge.
qreal clamp01(qreal v) { return std::clamp<qreal>(v, 0, 1); }
} // namespace

// The square where x is the saturation and y the inverted value of the current hue.
class SaturationValueArea : public QWidget
{
public:
    // A plain callback, since the class has no Q_OBJECT and so no signals of its own. Whoever
    // writes the fields below must call update() to have them shown.
    std::function<void(qreal, qreal)> onPicked;
    qreal hue = 0, saturation = 0, value = 0;

    explicit SaturationValueArea(QWidget *parent)
        : QWidget(parent)
    {
        setFixedSize(kPickerWidth, int(kPickerWidth * 0.8));
        setCursor(Qt::CrossCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // Three layers make up the square: the pure hue, white fading out to the right for
        // saturation, and black growing downwards for value.
        p.fillRect(rect(), QColor::fromHsvF(float(hue), 1, 1));
        QLinearGradient white(0, 0, width(), 0);
        white.setColorAt(0, Qt::white);
        white.setColorAt(1, QColor(255, 255, 255, 0));
        p.fillRect(rect(), white);
        QLinearGradient black(0, 0, 0, height());
        black.setColorAt(0, QColor(0, 0, 0, 0));
        black.setColorAt(1, Qt::black);
        p.fillRect(rect(), black);
        p.setRenderHint(QPainter::Antialiasing);
        // Black on the brighter half and white on the darker one, so the ring stands out.
        p.setPen(QPen(value > 0.5 ? Qt::black : Qt::white, 2));
        p.drawEllipse(QPointF(saturation * width(), (1 - value) * height()), 7, 7);
    }
    void mousePressEvent(QMouseEvent *e) override { pick(e->position()); }
    void mouseMoveEvent(QMouseEvent *e) override { pick(e->position()); }

private:
    // The inverse of the ring's position in paintEvent. In the 300 by 240 area a press at (150,
    // 60) gives saturation 0.5 and value 1 - 0.25 = 0.75, and the ring is drawn at the same point.
    void pick(const QPointF &at)
    {
        if (onPicked)
            onPicked(clamp01(at.x() / width()), 1 - clamp01(at.y() / height()));
    }
};

// A horizontal slider over a painted gradient (hue rainbow or transparent-to-opaque).
class ChannelSlider : public QWidget
{
public:
    enum class Kind { Hue, Alpha };
    std::function<void(qreal)> onPicked;
    // From 0 at the left end of the track to 1 at the right.
    qreal position = 0;
    // Used by the alpha slider only; its own alpha is replaced when the gradient is built.
    QColor base;

    ChannelSlider(Kind kind, QWidget *parent)
        : QWidget(parent)
        , m_kind(kind)
    {
        setFixedSize(kPickerWidth, kSliderHeight);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Inset by the knob radius so the knob is not cut off at either end: the track runs from x
        // = 9 to 291. pick must use the same inset.
        const QRectF track = QRectF(rect()).adjusted(kKnobRadius, 5, -kKnobRadius, -5);
        if (m_kind == Kind::Alpha)
            paintChecker(p, track);
        QLinearGradient g(track.left(), 0, track.right(), 0);
        if (m_kind == Kind::Hue) {
            // Seven stops, a sixth of the colour circle apart. The last is held just below a full
            // turn, where the colour is red again as at the start.
            for (int i = 0; i <= 6; ++i)
                g.setColorAt(i / 6.0, QColor::fromHsvF(float(std::min(i / 6.0, 0.9999)), 1, 1));
        } else {
            QColor transparent = base;
            transparent.setAlpha(0);
            QColor opaque = base;
            opaque.setAlpha(255);
            g.setColorAt(0, transparent);
            g.setColorAt(1, opaque);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(track, track.height() / 2, track.height() / 2);
        p.setPen(QPen(Qt::darkGray, 1));
        p.setBrush(Qt::white);
        p.drawEllipse(QPointF(track.left() + position * track.width(), height() / 2.0), kKnobRadius - 1,
                      kKnobRadius - 1);
    }
    void mousePressEvent(QMouseEvent *e) override { pick(e->position().x()); }
    void mouseMoveEvent(QMouseEvent *e) override { pick(e->position().x()); }

private:
    static void paintChecker(QPainter &p, const QRectF &track)
    {
        // The clip must not outlive the checkerboard: the track is 12 high, the knob 16, so the
        // knob drawn later would lose its top and bottom.
        p.save();
        p.setClipRect(track);
        for (int x = 0; x < track.width(); x += 6)
            for (int y = 0; y < track.height(); y += 6)
                if (((x + y) / 6) % 2 == 0)
                    p.fillRect(QRectF(track.left() + x, track.top() + y, 6, 6), QColor(0xCC, 0xCC, 0xCC));
        p.restore();
    }
    void pick(qreal x)
    {
        // With a width of 300, x = 150 gives 141 / 282 = 0.5; presses left of 9 or right of 291
        // end at 0 or 1.
        if (onPicked)
            onPicked(clamp01((x - kKnobRadius) / (width() - 2.0 * kKnobRadius)));
    }
    Kind m_kind;
};

ColorPicker::ColorPicker(const QColor &initial, QWidget *parent)
    : QWidget(parent)
    , m_color(initial)
    , m_area(new SaturationValueArea(this))
    , m_hue(new ChannelSlider(ChannelSlider::Kind::Hue, this))
    , m_alpha(new ChannelSlider(ChannelSlider::Kind::Alpha, this))
    , m_hex(new QLineEdit(this))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    column->addWidget(m_area);
    column->addWidget(m_hue);
    column->addWidget(m_alpha);
    // Drawn without text: a screen reader has only these names to tell the three apart.
    m_area->setAccessibleName(QStringLiteral("Sättigung und Helligkeit"));
    m_hue->setAccessibleName(QStringLiteral("Farbton"));
    m_alpha->setAccessibleName(QStringLiteral("Deckkraft"));
    auto *hexRow = new QHBoxLayout;
    auto *hexLabel = new QLabel(QStringLiteral("Hex"), this);
    hexLabel->setBuddy(m_hex);
    hexRow->addWidget(hexLabel);
    m_hex->setObjectName(QStringLiteral("hexInput"));
    m_hex->setAccessibleName(QStringLiteral("Farbwert (Hex)"));
    // Allows unfinished input of zero to eight digits; parseHex decides when the text is a whole
    // colour.
    m_hex->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("#?[0-9A-Fa-f]{0,8}")), m_hex));
    hexRow->addWidget(m_hex, 1);
    column->addLayout(hexRow);

    m_area->onPicked = [this](qreal s, qreal v) {
        changeByUser(QColor::fromHsvF(float(m_area->hue), float(s), float(v), m_color.alphaF()));
    };
    m_hue->onPicked = [this](qreal h) {
        // Stored in the area even if the colour is grey, so the next pick there uses it. The cap
        // leaves the knob at the right end instead of wrapping it to the left.
        m_area->hue = std::min<qreal>(h, 0.9999);
        changeByUser(
            QColor::fromHsvF(float(m_area->hue), float(m_area->saturation), float(m_area->value), m_color.alphaF()));
    };
    m_alpha->onPicked = [this](qreal a) {
        QColor c = m_color;
        c.setAlphaF(float(a));
        changeByUser(c);
    };
    // textEdited fires for typing but not for setText, so refreshing the field cannot come back
    // here as a user change.
    connect(m_hex, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (const auto parsed = parseHex(text))
            changeByUser(*parsed, true);
    });
    syncChildren(true);
}

void ColorPicker::setColor(const QColor &color)
{
    m_color = color;
    syncChildren(true);
}

void ColorPicker::changeByUser(const QColor &color, bool fromHex)
{
    m_color = color;
    // Typed text is left alone. On the way to "80FF0000" the six digits "80FF00" already count as
    // a colour, and rewriting them as "FF80FF00" would disturb the typing.
    syncChildren(!fromHex);
    // Emitted last, so a listener finds color() and the controls already up to date.
    Q_EMIT colorChanged(m_color);
}

void ColorPicker::syncChildren(bool updateHex)
{
    float h = 0, s = 0, v = 0, a = 0;
    // The hue comes back as -1 for a colour without one, which the check below filters out.
    m_color.getHsvF(&h, &s, &v, &a);
    // Grey colours have no hue of their own; keep the slider where the user left it.
    if (h >= 0)
        m_area->hue = h;
    m_area->saturation = s;
    m_area->value = v;
    m_hue->position = m_area->hue;
    m_alpha->position = a;
    m_alpha->base = m_color;
    if (updateHex)
        m_hex->setText(toHex(m_color));
    m_area->update();
    m_hue->update();
    m_alpha->update();
}

std::optional<QColor> ColorPicker::parseHex(const QString &text)
{
    QString digits = text.trimmed();
    if (digits.startsWith(u'#'))
        digits.remove(0, 1);
    if (digits.size() != 6 && digits.size() != 8)
        return std::nullopt;
    bool ok = false;
    const uint value = digits.toUInt(&ok, 16);
    if (!ok)
        return std::nullopt;
    // Six digits get full alpha: "FF0000" becomes 0xFFFF0000. fromRgba is needed because fromRgb
    // would ignore the alpha byte.
    return QColor::fromRgba(digits.size() == 6 ? (0xFF000000u | value) : value);
}

QString ColorPicker::toHex(const QColor &color)
{
    // Padding to eight digits keeps leading zeros, so a fully transparent black reads "00000000"
    // and parseHex can take the result back.
    return QStringLiteral("%1").arg(color.rgba(), 8, 16, QLatin1Char('0')).toUpper();
}

} // namespace corvalind
