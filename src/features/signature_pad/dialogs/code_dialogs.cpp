/*
 * Shows the modal dialogs in which a customer enters a PIN, password or swipe pattern, and hands
 * the outcome back as a CodeAnswer. Each public function builds its input widget and a function
 * that reads it, then awaits runCodeDialog(). That one puts the input into the shared frame, adds
 * the answer buttons and waits for the window to end. The answer travels in a shared CodeAnswer
 * rather than in the dialog's result, because confirming and asking for another kind both accept
 * the window.
 */
#include "features/signature_pad/dialogs/code_dialogs.h"

#include "components/container_icon_button.h"
#include "components/custom_dialog.h"
#include "components/theme.h"
#include "widgets/icons.h"
#include "widgets/pattern_input.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace corvalind {

using namespace Qt::StringLiterals;

namespace {

// The card together with its layout, so that the caller can add the input and the buttons below
// the text.
struct Frame
{
    QWidget *card;
    QVBoxLayout *column;
};

// Title, grey text and the cancel icon at the top right, which closes the dialog.
Frame codeFrame(const QString &title, const QString &text, const std::function<void()> &close)
{
    // Created without a parent; runCodeDialog() passes it on to the CustomDialog.
    auto *card = new QWidget;
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(24, 16, 16, 24);
    column->setSpacing(14);
    auto *top = new QHBoxLayout;
    auto *heading = new QLabel(title, card);
    QFont font = heading->font();
    font.setPixelSize(25);
    font.setBold(true);
    heading->setFont(font);
    // The stretch gives the heading the spare width, which pushes the cancel button to the right
    // edge.
    top->addWidget(heading, 1);
    auto *cancel = new QToolButton(card);
    cancel->setIcon(makeIcon(IconKind::Cancel));
    cancel->setToolTip(u"Schließen"_s);
    cancel->setAccessibleName(cancel->toolTip());
    cancel->setAutoRaise(true);
    QObject::connect(cancel, &QToolButton::clicked, card, close);
    top->addWidget(cancel, 0, Qt::AlignTop);
    column->addLayout(top);
    auto *grey = new QLabel(text, card);
    grey->setWordWrap(true);
    setMutedText(grey);
    column->addWidget(grey);
    return {card, column};
}

// "Bestätigen" and "Andere Passwortart" under the input.
void addAnswerButtons(QVBoxLayout *column, const std::function<void()> &confirm, const std::function<void()> &other)
{
    auto *row = new QHBoxLayout;
    const ColorScheme &scheme = currentScheme();
    auto *confirmButton = new ContainerIconButton({.onPressed = confirm,
                                                   .label = u"Bestätigen"_s,
                                                   .color = scheme.primary,
                                                   .textColor = scheme.onPrimary,
                                                   .expand = false});
    confirmButton->setObjectName(u"Bestätigen"_s);
    auto *otherButton = new ContainerIconButton({.onPressed = other,
                                                 .label = u"Andere Passwortart"_s,
                                                 .color = QColor(kMaterialRed),
                                                 .textColor = QColor(Qt::white),
                                                 .expand = false});
    otherButton->setObjectName(u"Andere Passwortart"_s);
    row->addWidget(confirmButton);
    row->addWidget(otherButton);
    // The trailing stretch takes up the remaining width, so both buttons stay together on the
    // left.
    row->addStretch(1);
    column->addLayout(row);
}

// Runs the dialog; `read` gives the code at the moment "Bestätigen" is pressed.
QCoro::Task<CodeAnswer> runCodeDialog(QWidget *context, QString title, QString text, QWidget *input,
                                      std::function<QString()> read)
{
    // Starts as Kind::closed, so any end of the dialog that does not go through finish, such as
    // the cancel icon, reports closed with an empty code.
    auto answer = std::make_shared<CodeAnswer>();
    // The buttons need the window, but the window is built around the card that holds them. The
    // callbacks therefore capture this variable by reference and read it on a click, after it has
    // been set. It lives in the coroutine frame, which stays in place while runDialog() is
    // awaited.
    DialogWindow *window = nullptr;
    const auto finish = [&window, answer](CodeAnswer::Kind kind, const QString &code) {
        *answer = CodeAnswer{kind, code};
        window->accept();
    };
    const Frame frame = codeFrame(title, text, [&window] { window->reject(); });
    frame.column->addWidget(input, 0, Qt::AlignHCenter);
    addAnswerButtons(
        frame.column, [&finish, read] { finish(CodeAnswer::Kind::confirmed, read()); },
        [&finish] { finish(CodeAnswer::Kind::otherKind, QString()); });
    window = new DialogWindow(context, new CustomDialog(frame.card), 520);
    window->setObjectName(u"codeDialog"_s);
    // Runs once control is back in the event loop, after the dialog has been started, instead of
    // focusing a widget not yet shown. With the input as context, the call is dropped if the input
    // is destroyed first.
    QTimer::singleShot(0, input, [input] { input->setFocus(); });
    co_await runDialog(window);
    co_return *answer;
}

} // namespace

QCoro::Task<CodeAnswer> showPasswordDialog(QWidget *context, bool numbersOnly)
{
    const QString kind = numbersOnly ? u"Pin"_s : u"Passwort"_s;
    auto *field = new QLineEdit;
    field->setObjectName(u"codeField"_s);
    field->setPlaceholderText(kind);
    field->setAccessibleName(kind);
    field->setMinimumWidth(300);
    // The validator refuses any character but digits while typing. The pattern also matches an
    // empty field, so confirming without input gives an empty code. The field owns the validator.
    if (numbersOnly)
        field->setValidator(new QRegularExpressionValidator(QRegularExpression(u"[0-9]*"_s), field));
    const QString text = u"Geben Sie in das unten stehende Feld "_s +
        (numbersOnly ? u"Ihren Pin"_s : u"Ihr Passwort"_s) +
        u" ein, damit wir Ihr Gerät vollständig auf Funktion prüfen können."_s;
    // The reader outlives this block inside the dialog's callbacks, so it holds the field through
    // a QPointer and yields an empty string once the field is gone.
    const QPointer<QLineEdit> guarded(field);
    const std::function<QString()> read = [guarded] { return guarded ? guarded->text() : QString(); };
    co_return co_await runCodeDialog(context, kind, text, field, read);
}

QCoro::Task<CodeAnswer> showGestureDialog(QWidget *context)
{
    auto *pattern = new PatternInput(100);
    pattern->setObjectName(u"patternInput"_s);
    pattern->setActiveColour(currentScheme().primary);
    const QPointer<PatternInput> guarded(pattern);
    const std::function<QString()> read = [guarded] { return guarded ? guarded->code() : QString(); };
    const QString text = u"Geben Sie in dem unten stehende Feld Ihr Sperrmuster ein,\ndamit wir Ihr Gerät vollständig "
                         u"auf Funktion prüfen können."_s;
    co_return co_await runCodeDialog(context, u"Muster"_s, text, pattern, read);
}

} // namespace corvalind
