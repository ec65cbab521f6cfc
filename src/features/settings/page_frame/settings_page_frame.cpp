/*
 * Assembles the widgets around the rows of a settings page and returns pointers to the parts the
 * page goes on working with. The page passed in must not have a layout yet, since it gets one
 * here; its rows go into the returned column afterwards. Saving and leaving run through the
 * callbacks in the options, each reachable by a widget and by a key.
 */
#include "features/settings/page_frame/settings_page_frame.h"

#include "components/container_icon_button.h"
#include "components/custom_app_bar.h"
#include "components/loading_overlay.h"
#include "widgets/dotted_border.h"
#include "widgets/icons.h"
#include "widgets/page_closer.h"

#include <QKeySequence>
#include <QScrollArea>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace corvalind {

namespace {
constexpr int kAddButtonHeight = 50;
constexpr int kAddButtonRadius = 12;
} // namespace

SettingsPageFrame buildSettingsPageFrame(QWidget *page, SettingsPageFrameOptions options)
{
    SettingsPageFrame frame;
    frame.appBar = new CustomAppBar(options.title);
    frame.appBar->setShowBackButton(true);
    // Calling an empty std::function throws, so the arrow and Escape are hooked up only when there
    // is something to call.
    if (options.leave)
        QObject::connect(frame.appBar, &CustomAppBar::backPressed, page, options.leave);

    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(frame.appBar);

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    auto *outer = new QVBoxLayout(content);
    outer->setContentsMargins(20, 20, 20, 20);
    outer->setSpacing(14);
    frame.column = new QVBoxLayout;
    frame.column->setSpacing(12);
    outer->addLayout(frame.column);
    // Without a label the save pointer stays null and the shortcut is missing too, so callers must
    // test the pointer before using it.
    if (!options.saveLabel.isEmpty()) {
        frame.save = new ContainerIconButton(
            {.onPressed = options.save, .label = options.saveLabel, .saveSuffix = true, .showSaveIcon = true});
        outer->addWidget(frame.save);
        auto *saveKey = new QShortcut(QKeySequence::Save, page);
        QObject::connect(saveKey, &QShortcut::activated, page, options.save);
    }
    // Takes up the spare height, so that a short page keeps its rows at the top instead of
    // spreading them.
    outer->addStretch(1);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);

    // Made after the bar and the scroll area, because Qt stacks later children above earlier ones.
    frame.overlay = new LoadingOverlay(page);
    frame.overlay->hide();
    if (options.leave)
        leaveOnEscape(page, options.leave);
    return frame;
}

void SettingsPageFrame::setBusy(bool busy) const { overlay->setLoading(busy); }

QWidget *dottedAddButton(const QString &name, std::function<void()> onPressed)
{
    auto *plus = new QToolButton;
    plus->setAutoRaise(true);
    plus->setIcon(makeIcon(IconKind::Add, Qt::gray));
    plus->setToolTip(name);
    plus->setAccessibleName(name);
    plus->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    QObject::connect(plus, &QToolButton::clicked, plus, std::move(onPressed));
    auto *border = new DottedBorder(plus);
    border->setRadius(kAddButtonRadius);
    border->setFixedHeight(kAddButtonHeight);
    return border;
}

} // namespace corvalind
