/*
 * Shows a colour picker in a dialog and hands the choice back through a coroutine. The content
 * widget only records each change and signals which button was pressed; it closes nothing itself.
 * The coroutine turns those signals into accept or reject, waits for the dialog, and copies the
 * recorded colour out on accept alone.
 */
#include "components/color_picker_dialog.h"

#include "components/container_icon_button.h"
#include "components/custom_dialog.h"
#include "components/styles.h"
#include "widgets/color_picker.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace corvalind {

// Without a current colour the picker starts at fully transparent black while `m_picked` stays
// empty, so saving untouched gives back no colour rather than that black.
ColorPickerContent::ColorPickerContent(const QString &title, std::optional<QColor> current, QWidget *parent)
    : QWidget(parent)
    , m_picker(new ColorPicker(current.value_or(QColor(0, 0, 0, 0)), this))
    , m_picked(current)
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(16);
    auto *heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("title"));
    heading->setFont(scaledFont(font(), 1.4, true));
    column->addWidget(heading);
    column->addWidget(m_picker, 0, Qt::AlignHCenter);
    connect(m_picker, &ColorPicker::colorChanged, this, [this](const QColor &color) { m_picked = color; });

    auto *actions = new QHBoxLayout;
    actions->setSpacing(10);
    // Takes the spare width, so the two buttons, which do not expand, stay together at the end of
    // the row.
    actions->addStretch(1);
    auto *cancel = new ContainerIconButton(
        {.label = QStringLiteral("Abbrechen"), .lightText = true, .horizontalPadding = 16, .expand = false}, this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto *save = new ContainerIconButton(
        {.label = QStringLiteral("Speichern"), .lightText = true, .horizontalPadding = 16, .expand = false}, this);
    save->setObjectName(QStringLiteral("saveButton"));
    connect(cancel, &ContainerIconButton::activated, this, &ColorPickerContent::cancelRequested);
    connect(save, &ContainerIconButton::activated, this, &ColorPickerContent::saveRequested);
    actions->addWidget(cancel);
    actions->addWidget(save);
    column->addLayout(actions);
}

QCoro::Task<std::optional<QColor>> showColorPickerDialog(QWidget *context, QString title, std::optional<QColor> current)
{
    auto *content = new ColorPickerContent(title, current);
    auto *window = new DialogWindow(context, new CustomDialog(content));
    // A screen reader announces the window it enters by this name.
    window->setAccessibleName(title);
    QObject::connect(content, &ColorPickerContent::saveRequested, window, &QDialog::accept);
    QObject::connect(content, &ColorPickerContent::cancelRequested, window, &QDialog::reject);
    // Read the choice when the dialog finishes, before the window (and the content) is deleted.
    std::optional<QColor> picked = current;
    // `picked` is captured by reference: it lives in the coroutine's frame, which is suspended at
    // the wait below while the dialog runs. The connection must stand before that wait starts.
    QObject::connect(window, &QDialog::accepted, window, [content, &picked] { picked = content->picked(); });
    co_await runDialog(window);
    co_return picked;
}

} // namespace corvalind
