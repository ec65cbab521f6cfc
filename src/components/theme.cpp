#include "components/theme.h"

#include <QApplication>
#include <QPainter>
#include <QPixmap>
#include <QToolTip>
#include <QVariantAnimation>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace corvalind {
namespace {

QColor argb(QRgb value) { return QColor::fromRgba(value); }

ColorScheme &storedScheme()
{
    static ColorScheme scheme = lightScheme({});
    return scheme;
}

QString css(const QColor &color)
{
    return u"rgba(%1, %2, %3, %4)"_s.arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

} // namespace

ColorScheme lightScheme(const ThemeColors &colors)
{
    ColorScheme s;
    s.dark = false;
    s.primary = colors.appColor.value_or(argb(kDefaultAppColor));
    s.onPrimary = Qt::white;
    s.secondary = colors.secondaryColor.value_or(argb(kDefaultSecondaryColor));
    s.onSecondary = Qt::white;
    s.error = argb(kMaterialRed);
    s.onError = Qt::white;
    s.surface = argb(0xFFFAFAFA);
    s.onSurface = Qt::black;
    s.onPrimaryContainer = argb(0xFFEEEEEE);
    s.tertiary = argb(kMaterialAmber);
    s.surfaceContainerHighest = argb(0xE2F3F3F3);
    s.outline = argb(0xFF424242);
    s.onInverseSurface = Qt::white;
    s.surfaceTint = argb(0x00000000);
    s.background = Qt::white;
    s.onBackground = Qt::black;
    return s;
}

ColorScheme darkScheme(const ThemeColors &colors)
{
    ColorScheme s;
    s.dark = true;
    // While the store loads the dark theme has no shop colour yet; white keeps the splash neutral.
    s.primary = colors.storeLoading ? QColor(Qt::white) : colors.appColor.value_or(argb(kDefaultAppColor));
    s.onPrimary = Qt::white;
    s.secondary = colors.secondaryColor.value_or(argb(kDefaultSecondaryColor));
    s.onSecondary = Qt::white;
    s.error = argb(kMaterialRed);
    s.onError = argb(0xFF000000);
    s.surface = argb(0xFF303030);
    s.onSurface = Qt::white;
    s.onPrimaryContainer = argb(0xFF212121);
    s.tertiary = argb(kMaterialAmber);
    s.surfaceContainerHighest = argb(0xE12B2B2B);
    s.outline = argb(0xFF424242);
    s.onInverseSurface = argb(0xFF212121);
    s.surfaceTint = argb(0x00000000);
    s.background = argb(0xFF121212);
    s.onBackground = Qt::white;
    return s;
}

QColor tooltipBackground(const ColorScheme &s) { return s.dark ? QColor(0xE0, 0xE0, 0xE0) : QColor(0x61, 0x61, 0x61); }

QColor tooltipText(const ColorScheme &s) { return s.dark ? QColor(Qt::black) : QColor(Qt::white); }

QColor popupBorder(const ColorScheme &s) { return s.dark ? QColor(0x9E, 0x9E, 0x9E) : QColor(0x75, 0x75, 0x75); }

FocusRingColors focusRingColors(const ColorScheme &s)
{
    if (s.dark)
        return {QColor(0xF5, 0xF5, 0xF5), QColor(0x12, 0x12, 0x12)};
    return {QColor(0x1A, 0x1A, 0x1A), QColor(Qt::white)};
}

void setMutedText(QWidget *widget) { widget->setForegroundRole(QPalette::PlaceholderText); }

QPalette paletteFor(const ColorScheme &s)
{
    QPalette p;
    p.setColor(QPalette::Window, s.surface);
    p.setColor(QPalette::WindowText, s.onSurface);
    p.setColor(QPalette::Base, s.background);
    p.setColor(QPalette::AlternateBase, s.onPrimaryContainer);
    p.setColor(QPalette::Text, s.onSurface);
    // Hints and notes in a lighter tone that still reads (4.5:1) on the surface and in the fields.
    p.setColor(QPalette::PlaceholderText, s.dark ? QColor(0x9E, 0x9E, 0x9E) : QColor(0x6B, 0x6B, 0x6B));
    p.setColor(QPalette::Button, s.primary);
    p.setColor(QPalette::ButtonText, s.onPrimary);
    p.setColor(QPalette::Highlight, s.primary);
    p.setColor(QPalette::HighlightedText, s.onPrimary);
    p.setColor(QPalette::ToolTipBase, tooltipBackground(s));
    p.setColor(QPalette::ToolTipText, tooltipText(s));
    p.setColor(QPalette::Link, s.primary);
    p.setColor(QPalette::BrightText, s.error);
    p.setColor(QPalette::Light, s.dark ? QColor(0x61, 0x61, 0x61) : QColor(Qt::white));
    p.setColor(QPalette::Mid, s.dark ? QColor(0x75, 0x75, 0x75) : QColor(0xBD, 0xBD, 0xBD));
    p.setColor(QPalette::Dark, s.dark ? QColor(0xBD, 0xBD, 0xBD) : QColor(0x75, 0x75, 0x75));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x9E, 0x9E, 0x9E));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(0x9E, 0x9E, 0x9E));
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x9E, 0x9E, 0x9E));
    return p;
}

QString styleSheetFor(const ColorScheme &s)
{
    const QString radius = QString::number(kButtonRadius);
    QString sheet;
    sheet += u"QPushButton { background-color: %1; color: %2; border: none; border-radius: %3px;"
             u" padding: 8px 20px; font-weight: 600; }"_s.arg(css(s.primary), css(s.onPrimary), radius);
    sheet += u"QPushButton:hover { background-color: %1; }"_s.arg(css(s.primary.lighter(110)));
    sheet += u"QPushButton:pressed { background-color: %1; }"_s.arg(css(s.primary.darker(115)));
    sheet += u"QPushButton:disabled { background-color: #9E9E9E; color: white; }"_s;
    sheet +=
        u"QPushButton[segment] { background-color: %1; color: %2; border: 1px solid %3; border-radius: 0px; }"_s.arg(
            css(s.onPrimaryContainer), css(s.onSurface), css(s.outline));
    sheet += u"QPushButton[segment]:checked { background-color: %1; color: %2; }"_s.arg(css(s.primary),
                                                                                        css(s.onPrimary));
    sheet += u"QPushButton[segment=\"first\"] { border-top-left-radius: %1px; border-bottom-left-radius: %1px; }"_s.arg(
        radius);
    sheet +=
        u"QPushButton[segment=\"last\"] { border-top-right-radius: %1px; border-bottom-right-radius: %1px; }"_s.arg(
            radius);
    sheet += u"QPushButton[segment=\"only\"] { border-radius: %1px; }"_s.arg(radius);
    sheet += u"QToolButton { border: none; border-radius: %1px; padding: 4px; background: transparent; }"_s.arg(radius);
    sheet += u"QToolButton:hover { background-color: %1; }"_s.arg(css(QColor(128, 128, 128, 40)));
    // Tooltips get their colours spelled out: a style sheet rule for them otherwise draws with the tooltip
    // palette Qt made at start-up, which does not follow the application palette.
    sheet += u"QToolTip { color: %1; background-color: %2; border: none; border-radius: 4px; padding: 4px 8px; }"_s.arg(
        css(tooltipText(s)), css(tooltipBackground(s)));
    sheet += u"QScrollBar:vertical { width: 8px; background: transparent; }"_s;
    sheet += u"QScrollBar:horizontal { height: 8px; background: transparent; }"_s;
    sheet += u"QScrollBar::handle { background: %1; border-radius: 4px; min-height: 24px; min-width: 24px; }"_s.arg(
        css(QColor(128, 128, 128, 120)));
    sheet += u"QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; }"_s;
    sheet += u"QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }"_s;
    sheet += u"QScrollArea { background: transparent; border: none; }"_s;
    // A menu has the page's colour; its border keeps it apart from the page it opens over.
    sheet +=
        u"QMenu { background-color: %1; color: %2; border: 1px solid %3; border-radius: 8px; padding: 6px; }"_s.arg(
            css(s.surface), css(s.onSurface), css(popupBorder(s)));
    sheet += u"QMenu::item { padding: 6px 24px; border-radius: 6px; }"_s;
    sheet += u"QMenu::item:selected { background-color: %1; }"_s.arg(css(s.onPrimaryContainer));
    return sheet;
}

void applyTheme(const ColorScheme &scheme)
{
    storedScheme() = scheme;
    auto *app = qobject_cast<QApplication *>(QCoreApplication::instance());
    if (!app)
        return;
    const QPalette palette = paletteFor(scheme);
    QApplication::setPalette(palette);
    QToolTip::setPalette(palette);
    app->setStyleSheet(styleSheetFor(scheme));
    // Widgets that paint from currentScheme() rather than the palette follow too.
    for (QWidget *widget : QApplication::allWidgets())
        widget->update();
}

namespace {

// The window's old look laid over it, fading out so the change of theme does not flash.
class FadingSnapshot : public QWidget
{
public:
    FadingSnapshot(QWidget *window, QPixmap snapshot)
        : QWidget(window)
        , m_snapshot(std::move(snapshot))
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGeometry(window->rect());
        auto *fade = new QVariantAnimation(this);
        fade->setStartValue(1.0);
        fade->setEndValue(0.0);
        fade->setDuration(kThemeFadeMs);
        connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
            m_opacity = value.toReal();
            update();
        });
        connect(fade, &QVariantAnimation::finished, this, &QObject::deleteLater);
        show();
        raise();
        fade->start();
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setOpacity(m_opacity);
        painter.drawPixmap(rect(), m_snapshot);
    }

private:
    QPixmap m_snapshot;
    qreal m_opacity = 1.0;
};

} // namespace

void applyTheme(const ColorScheme &scheme, QWidget *window)
{
    if (!window || !window->isVisible() || scheme == currentScheme()) {
        applyTheme(scheme);
        return;
    }
    QPixmap before = window->grab();
    applyTheme(scheme);
    new FadingSnapshot(window, std::move(before));
}

const ColorScheme &currentScheme() { return storedScheme(); }

} // namespace corvalind
