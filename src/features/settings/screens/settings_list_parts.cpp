/*
 * Builds two widgets for editable lists: a framed button that adds a row, and a text field with
 * its own delete button. Both results are created without a parent, so the caller has to place
 * them in a layout or give them one. The callbacks are moved in and kept by the widgets, so
 * whatever they capture has to stay valid as long as those live.
 */
#include "features/settings/screens/settings_list_parts.h"

#include "components/custom_text_field.h"
#include "widgets/dotted_border.h"
#include "widgets/icons.h"

#include <QToolButton>

namespace corvalind {

namespace {
constexpr int kAddButtonHeight = 50;
constexpr int kAddButtonRadius = 12;
} // namespace

QWidget *dottedAddButton(const QString &name, std::function<void()> onPressed)
{
    auto *plus = new QToolButton;
    plus->setAutoRaise(true);
    plus->setIcon(makeIcon(IconKind::Add, Qt::gray));
    plus->setToolTip(name);
    plus->setAccessibleName(name);
    plus->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The button is also the connection's context, so the callback goes when the button goes.
    QObject::connect(plus, &QToolButton::clicked, plus, std::move(onPressed));
    auto *border = new DottedBorder(plus);
    border->setRadius(kAddButtonRadius);
    border->setFixedHeight(kAddButtonHeight);
    return border;
}

CustomTextField *removableRowField(const QString &name, const QString &text, CustomKeyboardType kind,
                                   std::function<void()> finished, std::function<void()> remove)
{
    auto *removeButton = new QToolButton;
    removeButton->setAutoRaise(true);
    removeButton->setIcon(makeIcon(IconKind::Delete, Qt::red));
    const QString removeName = name + QStringLiteral(" entfernen");
    removeButton->setToolTip(removeName);
    removeButton->setAccessibleName(removeName);
    auto *field = new CustomTextField({.label = name,
                                       .keyboardType = kind,
                                       .onFinished = std::move(finished),
                                       .showLabel = false,
                                       .suffix = removeButton});
    // With the field as context the connection ends with the row it would remove.
    QObject::connect(removeButton, &QToolButton::clicked, field, std::move(remove));
    field->setText(text);
    return field;
}

} // namespace corvalind
