/*
 * Shows the general settings as a scrolling list of tiles and opens the page or dialog behind a
 * tapped one. The constructor filters the entries once by the user's role, and both the tiles and
 * openEntry work on that filtered list. A tap passes the entry's text to openEntry, which asks for
 * fresh page inputs and then runs the entry or pushes its page onto the page stack.
 */
#include "features/settings/screens/general_settings/general_settings_screen.h"

#include "components/custom_list_tile.h"
#include "widgets/icons.h"
#include "widgets/page_stack.h"

#include <QLabel>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalind {

GeneralSettingsScreen::GeneralSettingsScreen(GeneralSettingsInputs inputs, QWidget *parent)
    : QWidget(parent)
    , m_inputs(std::move(inputs))
{
    // Removed from the stored list and not just left without a tile, so openEntry cannot find
    // these entries either.
    if (!m_inputs.admin)
        m_inputs.entries.removeIf([](const GeneralSettingsEntry &entry) { return entry.administratorsOnly; });
    setObjectName(u"generalSettingsPage"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(30, 20, 30, 0);
    auto *header = new QHBoxLayout;
    auto *back = new QToolButton;
    back->setObjectName(u"generalSettingsBack"_s);
    back->setIcon(makeIcon(IconKind::ArrowBack));
    back->setAutoRaise(true);
    back->setToolTip(u"Zurück"_s);
    back->setAccessibleName(u"Zurück"_s);
    connect(back, &QToolButton::clicked, this, [this] {
        if (m_inputs.changeMenu)
            m_inputs.changeMenu(HomeStatus::settings);
    });
    header->addWidget(back);
    auto *title = new QLabel(u"Allgemeine Einstellungen"_s);
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.3);
    title->setFont(bold);
    header->addWidget(title, 1);
    outer->addLayout(header);

    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    auto *list = new QVBoxLayout(content);
    list->setSpacing(6);
    // Without a value there is no gap above the first tile. Groups 1, 1, 2 give one gap, before
    // the third tile. Neighbours alone are compared, so entries of one group have to stand
    // together.
    std::optional<int> group;
    for (const GeneralSettingsEntry &entry : m_inputs.entries) {
        if (group && *group != entry.group)
            list->addSpacing(24);
        group = entry.group;
        auto *arrow = new QLabel;
        arrow->setPixmap(makeIcon(IconKind::ChevronRight, Qt::gray).pixmap(20, 20));
        // The tap handler outlives the loop and so keeps its own copy. The text serves as the key,
        // and with two equal texts the first entry would win.
        const QString text = entry.text;
        auto *tile = new CustomListTile({.icon = makeSettingsIcon(entry.icon, Qt::gray),
                                         .title = entry.text,
                                         .trailing = arrow,
                                         .onTap = [this, text] { openEntry(text); }});
        tile->setObjectName(entry.text);
        list->addWidget(tile);
    }
    list->addStretch(1);
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);
}

QWidget *GeneralSettingsScreen::openEntry(const QString &text)
{
    for (const GeneralSettingsEntry &entry : m_inputs.entries) {
        // Without a source of page inputs no entry can be opened, and the result is nullptr as for
        // an unknown text.
        if (entry.text != text || !m_inputs.pageInputs)
            continue;
        // Checked before open, which may be empty for such an entry. There is no page to return,
        // so the caller gets nullptr here too.
        if (entry.run) {
            entry.run(this, m_inputs.pageInputs());
            return nullptr;
        }
        QWidget *page = entry.open(m_inputs.pageInputs());
        // Outside a page stack the page is shown by itself.
        if (PageStack *stack = PageStack::of(this))
            stack->pushPage(page);
        else
            page->show();
        return page;
    }
    return nullptr;
}

} // namespace corvalind
