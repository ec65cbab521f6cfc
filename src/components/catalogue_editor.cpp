/*
 * Assembles an editor page from an app bar, a delete action and the entry form, and later switches
 * the same parts between new and stored entries and between idle and busy. The returned frame
 * carries the pointers that showCatalogueEditorState works on, so the page has to keep it.
 */
#include "components/catalogue_editor.h"

#include "components/custom_app_bar.h"
#include "components/loading_overlay.h"
#include "widgets/icons.h"

#include <QToolButton>

using namespace Qt::StringLiterals;

namespace corvalind {

CatalogueEditorFrame buildCatalogueEditor(QWidget *page, CatalogueEditorOptions options)
{
    page->setAutoFillBackground(true);
    QPointer<QWidget> alive(page);
    // Wraps an action so that it does nothing once the page is gone; guard and action are held by
    // value, as the wrapper outlives this call.
    const auto whileAlive = [alive](std::function<void()> action) {
        return [alive, action = std::move(action)] {
            if (alive)
                action();
        };
    };
    const std::function<void()> leave = whileAlive(options.leave);
    CatalogueEditorFrame frame;
    frame.deleteAction = appBarDeleteAction(options.singular + u" löschen"_s, IconKind::Delete, page,
                                            std::move(options.remove));
    // The title starts as for a new entry and stays so until showCatalogueEditorState is called.
    frame.appBar = editorAppBar(page, options.singular + u" anlegen"_s, {frame.deleteAction}, leave);
    frame.form = buildCatalogueEntryForm(page, frame.appBar,
                                         {.saveLabel = options.singular,
                                          .submit = whileAlive(std::move(options.save)),
                                          .leave = leave,
                                          .indexProblem = std::move(options.indexProblem),
                                          .nameProblem = std::move(options.nameProblem),
                                          .extraRows = options.extraRows});
    return frame;
}

void showCatalogueEditorState(const CatalogueEditorFrame &frame, const QString &singular, bool stored, bool busy)
{
    frame.appBar->setTitle(singular + (stored ? u" bearbeiten"_s : u" anlegen"_s));
    frame.deleteAction->setVisible(stored);
    frame.form.overlay->setLoading(busy);
}

} // namespace corvalind
