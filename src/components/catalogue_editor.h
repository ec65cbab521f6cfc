#pragma once

// What the editor pages of the catalogue entries named by an index and a name share (conditions, statuses,
// faults, job handling processes): the bar with its delete action over the entry form, the title and overlay
// that follow the state, what the page says when a save or deletion ends, and the question before deleting.

#include "components/catalogue_entry_form.h"
#include "components/custom_dialog.h"
#include "components/notifications.h"

#include <QPointer>
#include <QString>
#include <QToolButton>

#include <functional>
#include <optional>

class QLayout;

namespace corvalind {

class CustomAppBar;

struct CatalogueEditorOptions
{
    // "Zustand": the page is "Zustand anlegen" or "Zustand bearbeiten", its actions "Zustand löschen" and
    // "Zustand speichern".
    QString singular;
    // Each called only while the page lives.
    std::function<void()> save;
    std::function<void()> remove;
    std::function<void()> leave;
    TextProblem indexProblem{};
    TextProblem nameProblem{};
    QLayout *extraRows = nullptr;
};

struct CatalogueEditorFrame
{
    CustomAppBar *appBar = nullptr;
    QToolButton *deleteAction = nullptr;
    CatalogueEntryForm form{};
};

// Builds the editor into `page`, which paints its own background over the page beneath it.
CatalogueEditorFrame buildCatalogueEditor(QWidget *page, CatalogueEditorOptions options);

// The title for a stored or a new entry, the delete action only for a stored one, the overlay while busy.
void showCatalogueEditorState(const CatalogueEditorFrame &frame, const QString &singular, bool stored, bool busy);

// The end of a save or deletion, for an editor state whose status has `error`, `deleteFailed`, `saved` and
// `deleted`: the failure ("beim Speichern des Zustands …", or "beim Löschen …"; `genitive` "Zustands", `article`
// "des"), the saved notice with `savedText`, or `close` after a deletion.
template <typename State>
void reportCatalogueEditorOutcome(QWidget *page, const State &state, const QString &genitive, const QString &savedText,
                                  const std::function<void()> &close, const QString &article = QStringLiteral("des"))
{
    using EditorStatus = decltype(state.status);
    if (state.status == EditorStatus::error)
        showSaveFailure(page, genitive, state.message, false, article);
    else if (state.status == EditorStatus::deleteFailed)
        showDeleteFailure(page, genitive, state.message, false, article);
    else if (state.status == EditorStatus::saved)
        showNotice(page, QStringLiteral("Gespeichert"), savedText);
    else if (state.status == EditorStatus::deleted)
        close();
}

// Asks whether to delete the stored entry ("Wollen Sie <article> <singular> wirklich löschen?") and calls
// `remove` with it once confirmed while the page lives; nothing for an entry not stored yet.
template <typename Record>
QCoro::Task<> confirmCatalogueDeletion(QWidget *page, std::optional<Record> stored, QString singular, QString article,
                                       std::function<void(Record)> remove)
{
    if (!stored)
        co_return;
    QPointer<QWidget> alive(page);
    const bool confirmed = co_await showDeleteDialog(page, singular, article);
    if (alive && confirmed)
        remove(std::move(*stored));
}

} // namespace corvalind
