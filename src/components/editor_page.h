#pragma once

#include "widgets/page_closer.h"

#include <QList>
#include <QMargins>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class QScrollArea;
class QToolButton;
class QVBoxLayout;

namespace corvalind {

class CustomAppBar;
class LoadingOverlay;
class ScrollLock;

// The frame of an editor page: the bar with its actions on top, the form's scrolling column below it and the
// loading overlay over the whole page.
struct EditorPageFrame
{
    CustomAppBar *appBar = nullptr;
    QToolButton *deleteAction = nullptr; // none without a delete tooltip
    QScrollArea *scroll = nullptr;
    QWidget *body = nullptr; // the scrolled widget
    QVBoxLayout *column = nullptr;
    LoadingOverlay *overlay = nullptr; // hidden until the page loads
    ScrollLock *scrollLock = nullptr; // only when asked for
};

// How the form's column sits in the scrolled area.
struct EditorColumnLayout
{
    QMargins margins{30, 20, 30, 30};
    int spacing = 12;
    int maxWidth = 0; // a column at most this wide, centred; 0 takes the whole width
};

// The column of the record editors (customer, maintenance): centred and at most 900 wide.
inline const EditorColumnLayout kCentredEditorColumn{
    .margins = QMargins(20, 20, 20, 40), .spacing = 12, .maxWidth = 900};

struct EditorPageOptions
{
    QString title{};
    QList<QWidget *> actions{}; // the bar's actions in front of the delete action
    QString deleteTooltip{}; // "Filiale löschen"; empty: the page has no delete action
    std::function<void()> onDelete{};
    std::function<void()> back{}; // asks first while the page holds unsaved changes
    EditorColumnLayout column{};
    bool flushBar = false; // the form starts right below the bar
    bool fillBackground = true;
    bool horizontalScroll = true;
    bool scrollLock = false; // a suggestion list under the pointer keeps the wheel (ScrollLock)
};

// Builds the frame into `page`; the caller fills the column and adds the stretch at its end.
EditorPageFrame buildEditorPage(QWidget *page, EditorPageOptions options);

// The keys of an editor page: Escape leaves through `leave` (asking first while `unsaved` answers true, which
// also guards the back arrow and closing the window) and Strg+S calls `save`.
struct EditorKeys
{
    std::function<void()> leave{};
    std::function<bool()> unsaved{};
    std::function<void()> save{};
    bool saveOnlyWithin = false; // Strg+S only while the focus is inside the page
};
void installEditorKeys(QWidget *page, EditorKeys keys);

// Asks whether the record "<article> <what>" shall be deleted; true only when the user agreed and `page` still
// lives.
QCoro::Task<bool> confirmDeletion(QWidget *page, QString what, QString article);

// A page of one record's editor on the frame above, which leaves at most once: through `close` where the opener
// gave one, else off its page stack.
class EditorPage : public QWidget
{
    Q_OBJECT
public:
    CustomAppBar *appBar() const { return m_frame.appBar; }
    QToolButton *deleteButton() const { return m_frame.deleteAction; }

protected:
    EditorPage(std::function<void()> close, QWidget *parent);
    // Builds the frame; `options.back` left empty leaves the page.
    void buildFrame(EditorPageOptions options);
    void closePage();
    // Leaves through `hook` instead of the one given at construction (a page whose leaving says more).
    void closePageThrough(const std::function<void()> &hook);

    EditorPageFrame m_frame;
    bool m_saving = false; // a save was sent and has not answered yet

private:
    std::function<void()> m_close;
    PageCloser m_closer;
};

// The full-width save button "<label> speichern" with its save icon, calling `save` while `page` lives.
QWidget *editorSaveButton(QWidget *page, const QString &label, std::function<void()> save);

// The system's dialog to open one file; none when the user cancelled.
std::optional<QString> chooseFileToOpen(QWidget *parent, const QString &title, const QString &filter);

} // namespace corvalind
