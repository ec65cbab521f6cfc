/*
 * Builds the common layout of the customer dialogs and puts it into a window. The content only
 * emits closeRequested when its icon is clicked; customerDialogWindow connects that signal to the
 * window's reject, so the content needs to know nothing of the window around it.
 */
#include "features/customers/dialogs/dialog_frame.h"
#include "components/theme.h"

#include "components/custom_dialog.h"
#include "components/styles.h"
#include "widgets/icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalind {

CustomerDialogContent::CustomerDialogContent(const QString &heading, const QString &explanation, QWidget *parent)
    : QWidget(parent)
    , m_body(new QVBoxLayout)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 16, 16, 24);
    column->setSpacing(12);
    auto *top = new QHBoxLayout;
    auto *title = new QLabel(heading);
    title->setObjectName(u"heading"_s);
    title->setFont(headingFont(font()));
    title->setWordWrap(true);
    auto *close = new QToolButton;
    close->setObjectName(u"close"_s);
    close->setAutoRaise(true);
    close->setIcon(makeIcon(IconKind::Close));
    close->setToolTip(u"Schließen"_s);
    close->setAccessibleName(u"Schließen"_s);
    connect(close, &QToolButton::clicked, this, &CustomerDialogContent::closeRequested);
    // Stretch 1 gives the heading the spare width and so keeps the icon at the right edge; the top
    // alignment holds it at the first line when the heading wraps.
    top->addWidget(title, 1);
    top->addWidget(close, 0, Qt::AlignTop);
    column->addLayout(top);
    auto *text = new QLabel(explanation);
    text->setWordWrap(true);
    setMutedText(text);
    column->addWidget(text);
    // Widgets that a caller adds to body() later still land below the explanation.
    column->addLayout(m_body);
}

DialogWindow *customerDialogWindow(QWidget *context, CustomerDialogContent *content, int preferredWidth)
{
    auto *window = new DialogWindow(context, new CustomDialog(content), preferredWidth);
    QObject::connect(content, &CustomerDialogContent::closeRequested, window, &QDialog::reject);
    return window;
}

} // namespace corvalind
