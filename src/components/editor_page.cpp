#include "components/editor_page.h"

#include "components/container_icon_button.h"
#include "components/custom_app_bar.h"
#include "components/loading_overlay.h"
#include "widgets/icons.h"

#include <QFileDialog>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvalind {

EditorPageFrame buildEditorPage(QWidget *page, EditorPageOptions options)
{
    EditorPageFrame frame;
    page->setAutoFillBackground(true);
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    frame.deleteAction = appBarDeleteAction(options.deleteTooltip, IconKind::Delete, page, std::move(options.onDelete));
    frame.appBar = editorAppBar(page, options.title, {frame.deleteAction}, std::move(options.back));
    layout->addWidget(frame.appBar);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *body = new QWidget;
    frame.column = new QVBoxLayout(body);
    frame.column->setContentsMargins(30, 20, 30, 30);
    frame.column->setSpacing(12);
    scroll->setWidget(body);
    layout->addWidget(scroll, 1);
    frame.overlay = new LoadingOverlay(page);
    return frame;
}

QWidget *editorSaveButton(QWidget *page, const QString &label, std::function<void()> save)
{
    QPointer<QWidget> held(page);
    auto *button = new ContainerIconButton({.onPressed =
                                                [held, save = std::move(save)] {
                                                    if (held && save)
                                                        save();
                                                },
                                            .label = label,
                                            .saveSuffix = true,
                                            .showSaveIcon = true});
    button->setObjectName(QStringLiteral("saveButton"));
    return button;
}

std::optional<QString> chooseFileToOpen(QWidget *parent, const QString &title, const QString &filter)
{
    const QString path = QFileDialog::getOpenFileName(parent, title, QString(), filter);
    return path.isEmpty() ? std::nullopt : std::optional(path);
}

} // namespace corvalind
