#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

namespace corvalind {

// A panel in the shared card look (rounded 8, faint shadow): white in the light theme, and in the dark
// theme the given colour (the scheme's surface when none is given). Panels, chips and dialog bodies use it.
class CardPanel : public QWidget
{
    Q_OBJECT
public:
    explicit CardPanel(QWidget *parent = nullptr, std::optional<QColor> darkColor = std::nullopt);

    QColor background() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    std::optional<QColor> m_darkColor;
};

} // namespace corvalind
