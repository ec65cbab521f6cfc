#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QIcon>

#include <functional>
#include <optional>

namespace corvalind {

struct ContainerIconButtonOptions
{
    std::function<void()> onPressed{};
    bool enabled = true;
    QString label{};
    QString tooltip{};
    QIcon icon{};
    std::optional<QColor> color{}; // background; the theme's primary colour when absent
    std::optional<QColor> textColor{}; // text and save icon; the theme's on-primary colour when absent
    bool saveSuffix = false; // " speichern" after the label
    bool showSaveIcon = false; // a save icon in front when no icon is given
    bool lightText = false; // normal weight and size instead of bold and 1.2 times
    int verticalPadding = 7;
    int horizontalPadding = 30;
    bool expand = true; // take the whole width offered
    bool mobile = false; // compact form: the text takes the rest of the row
};

// The coloured action button of every form. A disabled one is grey and ignores presses, but still
// looks pressable, so the user sees it is a button.
class ContainerIconButton : public QAbstractButton
{
    Q_OBJECT
public:
    explicit ContainerIconButton(ContainerIconButtonOptions options, QWidget *parent = nullptr);

    bool isActive() const { return m_options.enabled; }
    void setActive(bool enabled);
    // The label as shown (with " speichern" when asked for).
    QString shownText() const { return text(); }
    bool hasLeadingIcon() const;
    QColor backgroundColor() const;
    QColor foregroundColor() const;

    QSize sizeHint() const override;

Q_SIGNALS:
    // The user pressed the enabled button.
    void activated();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QFont labelFont() const;
    int contentWidth() const;
    ContainerIconButtonOptions m_options;
};

} // namespace corvalind
