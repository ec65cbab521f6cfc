#pragma once

#include <QDateTime>
#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace corvalind {

struct Version;

// The release notes over the home content: a dimmed backdrop over the whole home content and a panel with the notes of
// one version, paged with the arrows. Five quick taps on the title ask for the hidden game.
class VersionOverlayView : public QWidget
{
    Q_OBJECT
public:
    VersionOverlayView(bool greyIcons, std::function<void()> close, QWidget *parent = nullptr);

    QString currentShownVersion() const { return m_current; }
    int versionTapCount() const { return m_tapCount; }
    bool greyIcons() const { return m_greyIcons; }

    QString titleText() const;
    QString subtitleText() const;
    // The warning shown, empty without one.
    QString warningText() const;
    QStringList noteTitles() const;
    // The colour each note symbol is drawn in, in note order.
    QList<QColor> noteSymbolColors() const;
    QList<bool> noteBadges() const;
    bool canGoBack() const;
    bool canGoForward() const;

    QToolButton *backButton() const { return m_back; }
    QToolButton *forwardButton() const { return m_forward; }
    QToolButton *closeButton() const { return m_close; }
    QWidget *panel() const { return m_panel; }

    void showOlder();
    void showNewer();
    // One tap on the title line.
    void tapTitle();

Q_SIGNALS:
    void snakeRequested();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void render();
    void placePanel();
    const Version &shown() const;

    bool m_greyIcons;
    std::function<void()> m_closeOverlay;
    QString m_current;
    QDateTime m_lastPressed;
    int m_tapCount = 0;

    QWidget *m_panel;
    QToolButton *m_back;
    QToolButton *m_forward;
    QToolButton *m_close;
    QLabel *m_title;
    QLabel *m_subtitle;
    QWidget *m_body;
    QVBoxLayout *m_bodyLayout;
};

} // namespace corvalind
