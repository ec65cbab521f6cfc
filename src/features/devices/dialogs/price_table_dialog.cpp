/*
 * Builds a small dialog with two buttons and waits for it to finish. Each button closes the window
 * with its own result code, which is turned into the chosen table after the wait; any other code
 * counts as no choice.
 */
#include "features/devices/dialogs/price_table_dialog.h"

#include "components/container_icon_button.h"
#include "components/custom_dialog.h"
#include "components/styles.h"
#include "widgets/icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {
// These codes must differ from QDialog's own results, 0 for rejected and 1 for accepted, or
// closing the dialog could be taken for a choice.
constexpr int kConsumer = 10;
constexpr int kBusiness = 11;
} // namespace

QCoro::Task<std::optional<PriceTable>> showPriceTableDialog(QWidget *context)
{
    auto *content = new QWidget;
    auto *window = new DialogWindow(context, new CustomDialog(content), 520);
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(24, 16, 24, 24);
    auto *top = new QHBoxLayout;
    auto *heading = new QLabel(u"Welche Tabelle möchten Sie importieren?"_s);
    heading->setFont(headingFont(heading->font()));
    heading->setWordWrap(true);
    top->addWidget(heading, 1);
    auto *cancel = new QToolButton;
    cancel->setIcon(makeIcon(IconKind::Cancel));
    cancel->setAccessibleName(u"Abbrechen"_s);
    QObject::connect(cancel, &QToolButton::clicked, window, &QDialog::reject);
    top->addWidget(cancel, 0, Qt::AlignTop);
    // Adding the row to the column also makes content the parent of the heading and the cancel
    // button, which were created without one.
    column->addLayout(top);
    auto *text = new QLabel(u"Wählen Sie aus welche Preise Sie importieren möchten.\nEs werden nur die entsprechenden "
                            u"Preise in der Datenbank angepasst."_s);
    text->setWordWrap(true);
    text->setForegroundRole(QPalette::PlaceholderText);
    column->addWidget(text);
    auto *buttons = new QHBoxLayout;
    for (const auto &choice : {std::pair{u"B2C Preise"_s, kConsumer}, {u"B2B Preise"_s, kBusiness}}) {
        // Copied into a local so that the click handler holds the number itself and not a
        // reference to the loop's list, which is gone when the button is pressed.
        const int code = choice.second;
        auto *button = new ContainerIconButton(
            {.onPressed = [window, code] { window->done(code); }, .label = choice.first});
        button->setObjectName(code == kConsumer ? u"consumerPrices"_s : u"businessPrices"_s);
        buttons->addWidget(button);
    }
    column->addLayout(buttons);
    // The coroutine is suspended here until the window is done, so the code below runs after the
    // user has answered or closed it.
    const int result = co_await runDialog(window);
    if (result == kConsumer)
        co_return PriceTable::consumer;
    if (result == kBusiness)
        co_return PriceTable::business;
    co_return std::nullopt;
}

} // namespace corvalind
