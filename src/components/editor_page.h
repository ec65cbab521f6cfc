#pragma once

#include <QString>

#include <functional>
#include <optional>

class QToolButton;
class QVBoxLayout;
class QWidget;

namespace corvalind {

class CustomAppBar;
class LoadingOverlay;

// The frame of a simple editor page: the bar with its delete action on top, the form's scrolling column below
// it and the loading overlay over the whole page.
struct EditorPageFrame
{
    CustomAppBar *appBar = nullptr;
    QToolButton *deleteAction = nullptr;
    QVBoxLayout *column = nullptr;
    LoadingOverlay *overlay = nullptr;
};

struct EditorPageOptions
{
    QString title{};
    QString deleteTooltip{}; // "Filiale löschen"
    std::function<void()> onDelete{};
    std::function<void()> back{};
};

// Builds the frame into `page`; the caller fills the column and adds the overlay's stretch at its end.
EditorPageFrame buildEditorPage(QWidget *page, EditorPageOptions options);

// The full-width save button "<label> speichern" with its save icon, calling `save` while `page` lives.
QWidget *editorSaveButton(QWidget *page, const QString &label, std::function<void()> save);

// The system's dialog to open one file; none when the user cancelled.
std::optional<QString> chooseFileToOpen(QWidget *parent, const QString &title, const QString &filter);

} // namespace corvalind
