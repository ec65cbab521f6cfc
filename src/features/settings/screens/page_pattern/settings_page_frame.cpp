#include "features/settings/screens/page_pattern/settings_page_frame.h"

#include "components/container_icon_button.h"
#include "components/custom_app_bar.h"
#include "components/custom_text_field.h"
#include "components/loading_overlay.h"
#include "components/notifications.h"
#include "widgets/page_closer.h"

#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace corvalind {

SettingsPageFrame::SettingsPageFrame(SettingsPageTexts texts, QWidget *parent)
    : QWidget(parent)
    , m_texts(std::move(texts))
{
    setAutoFillBackground(true);
    setAccessibleName(m_texts.title);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_appBar = new CustomAppBar(m_texts.title);
    m_appBar->setShowBackButton(true);
    connect(m_appBar, &CustomAppBar::backPressed, this, [this] { leave(); });
    column->addWidget(m_appBar);
    leaveOnEscape(this, [this] { leave(); });

    auto *scroll = new QScrollArea;
    scroll->setObjectName(u"settingsPageScroll"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto *content = new QWidget;
    auto *contentColumn = new QVBoxLayout(content);
    contentColumn->setContentsMargins(30, 20, 30, 30);
    contentColumn->setSpacing(16);
    m_form = new QVBoxLayout;
    m_form->setSpacing(16);
    contentColumn->addLayout(m_form);
    m_save = new ContainerIconButton(
        {.onPressed = [this] { submit(); }, .label = m_texts.saveLabel, .saveSuffix = true, .showSaveIcon = true});
    m_save->setObjectName(u"settingsSave"_s);
    contentColumn->addWidget(m_save);
    contentColumn->addStretch(1);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);
    m_overlay = new LoadingOverlay(this);
}

CustomTextField *SettingsPageFrame::addField(CustomTextField *field)
{
    m_form->addWidget(field);
    m_checked << field;
    return field;
}

bool SettingsPageFrame::checksPass()
{
    const bool fields = CustomTextField::validateAll(m_checked);
    const bool own = !m_extraCheck || m_extraCheck();
    return fields && own;
}

bool SettingsPageFrame::submit()
{
    if (!checksPass())
        return false;
    if (m_onSave)
        m_onSave();
    return true;
}

void SettingsPageFrame::setBusy(bool busy) { m_overlay->setLoading(busy); }

void SettingsPageFrame::announce(SettingsPageStatus status, const std::optional<QString> &message, bool messageOverride)
{
    if (status == SettingsPageStatus::error)
        showSaveFailure(this, m_texts.failureName, message, messageOverride, m_texts.failureArticle);
    else if (status == SettingsPageStatus::saved)
        showNotice(this, u"Gespeichert"_s, m_texts.savedText);
}

void SettingsPageFrame::leave() { leavePage(this, {}); }

} // namespace corvalind
