#pragma once

#include <QDialog>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class QScrollArea;

namespace corvalind {

// The frame of every dialog's content: the theme's surface colour with corners rounded by 10.
class CustomDialog : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kRadius = 10;
    explicit CustomDialog(QWidget *child, QWidget *parent = nullptr);
    QWidget *child() const { return m_child; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QWidget *m_child;
};

// The modal layer a dialog lives in: it covers the part of the window it belongs to that is on screen with a
// dimmed barrier and centres the content, sized to what the content asks for within dialogConstraints() of that
// part; taller content scrolls. The size follows the content whenever its layout changes.
// A press on the barrier or the Escape key dismisses it (see dismiss()).
class DialogWindow : public QDialog
{
    Q_OBJECT
public:
    // `preferredWidth`: how wide the content would like to be (text wraps only beyond it), within the limits.
    DialogWindow(QWidget *context, QWidget *content, int preferredWidth = 0);
    QWidget *content() const { return m_content; }
    // Whether a press on the barrier dismisses the dialog (it does unless switched off).
    void setBarrierDismissible(bool dismissible) { m_barrierDismissible = dismissible; }
    // Keeps `footer` (the dialog's buttons) below the scrolling content, in sight however tall the content is.
    void setFooter(QWidget *footer);
    // The dialog's frame: the content's scrolling area with the footer below it.
    QWidget *panel() const { return m_panel; }
    // Rejects the dialog at once while its text inputs hold what they held when it was shown; otherwise asks
    // "Änderungen verwerfen?" first, and on "Weiter bearbeiten" everything typed stays.
    // A dialog that knows better names its own check with setUnsavedCheck(window, …).
    void dismiss();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

public Q_SLOTS:
    void done(int result) override;

private:
    void coverHostWindow();
    void fitToContent();
    QPointer<QWidget> m_host;
    QWidget *m_content;
    QWidget *m_panel;
    QScrollArea *m_scroll;
    QWidget *m_footer = nullptr;
    int m_preferredWidth;
    QStringList m_shownTexts;
    bool m_barrierDismissible = true;
    bool m_paintsHost = false; // the window system shows no translucent window: the host is painted beneath
    QPixmap m_hostShot;
};

// Opens the dialog window without blocking and completes with its result code once it has closed.
// The window is deleted afterwards.
QCoro::Task<int> runDialog(DialogWindow *window);

namespace components {

// A question with two answers: the heading, the consequence in grey, the confirming button (red, as it
// gives something up) and the cancelling one, plus a cancel icon at the top right.
struct QuestionTexts
{
    QString heading;
    QString message;
    QString confirm;
    QString cancel;
    QString confirmName; // the confirming button's object name
};

class QuestionDialog : public QWidget
{
    Q_OBJECT
public:
    explicit QuestionDialog(const QuestionTexts &texts, QWidget *parent = nullptr);

    QString heading() const;
    QString message() const;

Q_SIGNALS:
    void confirmed();
    void cancelled();

protected:
    void paintEvent(QPaintEvent *event) override;
};

// The content of the delete confirmation: "<name> wirklich löschen?", the consequence in grey, and the
// buttons "Löschen" and "Abbrechen".
class KVAStatusDialog : public QuestionDialog
{
    Q_OBJECT
public:
    KVAStatusDialog(const QString &name, const QString &article, const QString &customMessage = {},
                    QWidget *parent = nullptr);
};

} // namespace components

// Asks the question; true only when the user pressed the confirming button. Escape, the cancel icon and a press
// beside the dialog answer false.
QCoro::Task<bool> showQuestionDialog(QWidget *context, components::QuestionTexts texts);

// Asks the question and hands the answer to `answered`, unless `context` is gone by then: a page that asks before
// it sends its state holder an event.
QCoro::Task<> askThenAnswer(QWidget *context, components::QuestionTexts texts,
                            std::function<void(bool confirmed)> answered);

// The same, with the answer sent to the page's state holder as the event `yes` or `no`.
template <typename StateHolder, typename Yes, typename No>
void askThenSend(QWidget *context, components::QuestionTexts texts, std::shared_ptr<StateHolder> holder, Yes yes, No no)
{
    askThenAnswer(context, std::move(texts), [holder = std::move(holder), yes, no](bool confirmed) {
        if (confirmed)
            holder->add(yes);
        else
            holder->add(no);
    });
}

// Asks before deleting a record; true only when the user pressed "Löschen".
QCoro::Task<bool> showDeleteDialog(QWidget *context, QString name, QString article, QString customMessage = {});

} // namespace corvalind
