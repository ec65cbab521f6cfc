#pragma once

#include <QString>

#include <functional>
#include <optional>

class QLayout;
class QWidget;

namespace corvalind {

class ContainerIconButton;
class CustomAppBar;
class CustomTextField;
class LoadingOverlay;

// A check of a field's text beyond "required": the German message, or nothing when it passes.
using TextProblem = std::function<std::optional<QString>(const QString &text)>;

struct CatalogueEntryFormOptions
{
    QString saveLabel; // the button reads "<saveLabel> speichern"
    std::function<void()> submit; // Enter in a field, the button and Strg+S
    std::function<void()> leave; // Escape, after the question when the page holds unsaved changes
    TextProblem indexProblem{};
    TextProblem nameProblem{};
    QLayout *extraRows = nullptr; // what the catalogue asks beneath the two fields; the form takes it
};

// The editor page of a catalogue entry named by an index and a name (a fault, a job handling process): the page's
// bar on top, both fields, the catalogue's own rows, the save button, the busy overlay over the page, and the
// page's keys (Escape leaves, Strg+S saves, Tab leads from Index to Bezeichnung).
struct CatalogueEntryForm
{
    CustomTextField *index = nullptr;
    CustomTextField *name = nullptr;
    ContainerIconButton *save = nullptr;
    LoadingOverlay *overlay = nullptr;

    // Fills both fields from the stored entry; called once, so later states never overwrite what is typed.
    void fill(qint64 storedIndex, const QString &storedName) const;
    // Shows each field's message; false when one failed.
    bool validate() const;
};

CatalogueEntryForm buildCatalogueEntryForm(QWidget *page, CustomAppBar *appBar, CatalogueEntryFormOptions options);

} // namespace corvalind
