/*
 * Builds the common head of the job dialogs, runs their content in a window and lets the content
 * act on that window. The content never holds a pointer to its window: the helpers climb the
 * parent chain to find it, so they work only once runJobDialog() has put the content in place, and
 * otherwise do nothing.
 */
#include "features/job_editor/dialogs/job_dialog_frame.h"

#include "components/custom_dialog.h"
#include "components/styles.h"
#include "components/theme.h"
#include "widgets/icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalind::job_dialogs {
namespace {

// The search begins with the content itself and stops at the nearest dialog window; null means
// that there is none above it.
DialogWindow *windowOf(QWidget *content)
{
    for (QWidget *widget = content; widget; widget = widget->parentWidget())
        if (auto *window = qobject_cast<DialogWindow *>(widget))
            return window;
    return nullptr;
}

} // namespace

QLabel *greyText(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setWordWrap(true);
    setMutedText(label);
    return label;
}

QVBoxLayout *dialogColumn(QWidget *content, const QString &heading, const QString &explanation,
                          std::function<void()> onClose)
{
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(8);
    auto *top = new QHBoxLayout;
    auto *title = new QLabel(heading, content);
    title->setObjectName(u"heading"_s);
    title->setFont(headingFont(content->font()));
    title->setWordWrap(true);
    top->addWidget(title, 1);
    auto *close = new QToolButton(content);
    close->setObjectName(u"closeButton"_s);
    close->setIcon(makeIcon(IconKind::Cancel, currentScheme().onSurface));
    close->setIconSize(QSize(24, 24));
    close->setToolTip(u"Schließen"_s);
    close->setAutoRaise(true);
    // The content is the connection's context object, so the callback is dropped together with it
    // and may capture it.
    QObject::connect(close, &QToolButton::clicked, content, std::move(onClose));
    top->addWidget(close, 0, Qt::AlignRight | Qt::AlignTop);
    column->addLayout(top);
    // An empty explanation adds no label, which would otherwise leave an extra gap in the column.
    if (!explanation.isEmpty()) {
        QLabel *text = greyText(explanation, content);
        text->setObjectName(u"explanation"_s);
        column->addWidget(text);
    }
    return column;
}

QCoro::Task<bool> runJobDialog(QWidget *context, QWidget *content, int preferredWidth)
{
    auto *window = new DialogWindow(context, new CustomDialog(content), preferredWidth);
    // Only the code Accepted counts as true; every other way of closing gives false.
    co_return co_await runDialog(window) == QDialog::Accepted;
}

void holdDialogScroll(QWidget *content, bool hold)
{
    // The climb starts above the content, so a scroll area inside the content is not considered.
    // Areas with another object name are passed over, and the first match ends the search.
    for (QWidget *widget = content->parentWidget(); widget; widget = widget->parentWidget()) {
        if (auto *scroll = qobject_cast<QScrollArea *>(widget); scroll && scroll->objectName() == u"dialogScroll"_s) {
            // A disabled bar takes no wheel: the dialog stays where it is.
            scroll->verticalScrollBar()->setEnabled(!hold);
            return;
        }
    }
}

// Ends the wait in runJobDialog() with true; rejectDialog() ends it with false.
void acceptDialog(QWidget *content)
{
    if (DialogWindow *window = windowOf(content))
        window->accept();
}

void rejectDialog(QWidget *content)
{
    if (DialogWindow *window = windowOf(content))
        window->reject();
}

} // namespace corvalind::job_dialogs
