#pragma once

#include <QList>
#include <QWidget>

#include <functional>

class QHBoxLayout;
class QLabel;
class QToolButton;

namespace corvalind {

enum class IconKind;

class ContainerIconButton;

// The bar at the top of an editor page: the title in the on-primary colour on the primary colour,
// an optional button beside the title and actions at the right end. A back arrow is offered on request.
class CustomAppBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 56;

    explicit CustomAppBar(const QString &title, ContainerIconButton *button = nullptr,
                          const QList<QWidget *> &actions = {}, QWidget *parent = nullptr);

    QString title() const;
    void setTitle(const QString &title);
    // Shows a back arrow before the title; pressing it emits backPressed().
    void setShowBackButton(bool show);
    QToolButton *backButton() const { return m_back; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void backPressed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void applyColors();
    QToolButton *m_back;
    QLabel *m_title;
};

// The delete action of an editor's bar: red on a light disc, because red straight on the bar's colour is hard to
// read in either theme. The tooltip is also its accessible name.
QToolButton *appBarDeleteAction(const QString &toolTip, IconKind kind);
// The same, calling `onDelete` when pressed while `page` lives.
QToolButton *appBarDeleteAction(const QString &toolTip, IconKind kind, QWidget *page, std::function<void()> onDelete);

// The bar of an editor page: the title, the actions at the right end and the back arrow, which calls `back` while
// `page` lives, after asking whether to discard the page's unsaved changes when it holds some (leaveAsking).
CustomAppBar *editorAppBar(QWidget *page, const QString &title, const QList<QWidget *> &actions,
                           std::function<void()> back);

} // namespace corvalind
