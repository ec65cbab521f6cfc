#pragma once

#include <QString>

#include <functional>

class QVBoxLayout;
class QWidget;

namespace corvalind {

class ContainerIconButton;
class CustomAppBar;
class LoadingOverlay;

struct SettingsPageFrameOptions
{
    QString title;
    QString saveLabel{}; // "<saveLabel> speichern"; no button when empty
    std::function<void()> save{}; // the button and Strg+S
    std::function<void()> leave{}; // the bar's back arrow and Escape; nothing is saved on leaving
};

// A settings page: the bar with the title and back arrow, the page's rows in a vertically scrolling column,
// the save button at the end of the column and the busy overlay over the page.
struct SettingsPageFrame
{
    CustomAppBar *appBar = nullptr;
    QVBoxLayout *column = nullptr; // the page's rows; the save button stays below them
    ContainerIconButton *save = nullptr;
    LoadingOverlay *overlay = nullptr;

    void setBusy(bool busy) const;
};

SettingsPageFrame buildSettingsPageFrame(QWidget *page, SettingsPageFrameOptions options);

// The full-width button with a dotted grey border around a plus that adds a row to a list.
QWidget *dottedAddButton(const QString &name, std::function<void()> onPressed);

} // namespace corvalind
