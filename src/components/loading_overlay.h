#pragma once

#include <QImage>
#include <QWidget>

class QLabel;

namespace corvalind {

// Stacked over a screen while it waits: the screen behind is blurred, the theme's busy indicator (or the
// given one) turns in the middle, and an optional message stands 50 below it, at most 70 % of the width wide.
// It covers its parent and follows its size.
class LoadingOverlay : public QWidget
{
    Q_OBJECT
public:
    static constexpr auto kBusyName = u"Bitte warten";

    explicit LoadingOverlay(QWidget *parent, QWidget *indicator = nullptr, const QString &message = {});

    QString message() const;
    bool hasMessage() const;
    // A page whose waits say different things changes the message between them.
    void setMessage(const QString &message);
    QWidget *indicator() const { return m_indicator; }
    // Shown while `loading`: over the whole of its parent and above the parent's other children.
    void setLoading(bool loading);

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void captureBackground();
    void placeChildren();

    QWidget *m_indicator = nullptr;
    QLabel *m_message;
    QImage m_blurred;
    bool m_capturing = false;
};

} // namespace corvalind
