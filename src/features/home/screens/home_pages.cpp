/*
 * Shows one page at a time, chosen by a status. HomePages asks its factory for the page and uses a
 * PlaceholderPage when there is no factory or it returns null. Pages that are left are deleted,
 * not hidden, so coming back builds a new one.
 */
#include "features/home/screens/home_pages.h"

#include "components/styles.h"

#include <QLabel>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalind {

PlaceholderPage::PlaceholderPage(HomeStatus status, QWidget *parent)
    : QWidget(parent)
    , m_status(status)
{
    setObjectName(u"placeholder"_s);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(30, 30, 30, 30);
    auto *title = new QLabel(homeStatusTitle(status), this);
    title->setObjectName(u"title"_s);
    title->setFont(headingFont(font()));
    column->addWidget(title);
    column->addSpacing(12);
    auto *note = new QLabel(u"Dieser Bereich ist in dieser Version noch nicht verfügbar."_s, this);
    note->setObjectName(u"note"_s);
    // The theme's tone for notes, so it reads on the page in light and dark.
    note->setForegroundRole(QPalette::PlaceholderText);
    note->setWordWrap(true);
    column->addWidget(note);
    // Takes up the spare height, so the title and the note stay at the top.
    column->addStretch(1);
}

HomePages::HomePages(HomePageFactory factory, QWidget *parent)
    : QWidget(parent)
    , m_factory(std::move(factory))
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    // The first page belongs to the initial value of m_status; showPage with that same status then
    // changes nothing.
    m_page = createPage(m_status);
    m_layout->addWidget(m_page);
}

QWidget *HomePages::createPage(HomeStatus status)
{
    QWidget *page = m_factory ? m_factory(status, this) : nullptr;
    return page ? page : new PlaceholderPage(status, this);
}

void HomePages::showPage(HomeStatus status)
{
    // Choosing the current status again keeps the page and whatever the user has entered in it.
    if (status == m_status && m_page)
        return;
    m_status = status;
    if (m_page) {
        m_layout->removeWidget(m_page);
        // Deleting the page closes the state holders it built, with their realtime subscriptions.
        delete m_page;
    }
    // Built only after the old page is gone, so the two never hold their resources at the same
    // time.
    m_page = createPage(status);
    m_layout->addWidget(m_page);
}

} // namespace corvalind
