/*
 * Keeps the editable list of tax rates and writes its changes through the part repository. A load
 * fills both the saved list and the edited rows; adding, editing and removing change only the
 * state until a save. A successful save queues a new load, while a failed one matches the lists
 * against what is stored, so that a retry carries on from there.
 */
#include "features/settings/blocs/tax_rates/tax_bloc.h"

#include "features/shell/blocs/caught_failure.h"
#include "features/shell/blocs/editor_state.h"

using namespace Qt::StringLiterals;

namespace corvalind {

double parseTaxRate(const QString &text)
{
    bool ok = false;
    // Works on a copy because replace changes the string in place. "7,5" gives 7.5, while
    // "1.234,5" becomes "1.234.5", which cannot be read and gives 0.
    const double rate = QString(text).replace(u',', u'.').trimmed().toDouble(&ok);
    return ok ? rate : 0.0;
}

QString formatTaxRate(double rate) { return QString::number(rate, 'f', 2).replace(u'.', u','); }

TaxBloc::TaxBloc(std::shared_ptr<PartRepository> parts, Store store)
    : Bloc(TaxState{.store = std::move(store)})
    , m_parts(std::move(parts))
{
    on(&TaxBloc::onLoad);
    on(&TaxBloc::onAdd);
    on(&TaxBloc::onEdit);
    on(&TaxBloc::onRemove);
    on(&TaxBloc::onSave);
}

void TaxBloc::emitStatus(TaxStatus status) { emitState(withEditorStatus(state(), status)); }

QCoro::Task<> TaxBloc::onLoad(tax::LoadTax)
{
    emitStatus(TaxStatus::loading);
    try {
        const RecordPage<Tax> page = co_await m_parts->listTaxRates();
        TaxState loaded = withEditorStatus(state(), TaxStatus::loaded);
        loaded.savedItems = page.second;
        loaded.taxItems = page.second;
        loaded.deletedItems.clear();
        emitState(std::move(loaded));
    } catch (...) {
        const std::optional<QString> detail = caughtUserMessage(u"Fehler beim Laden der Steuersätze "_s);
        emitState(withEditorFailure(state(), withFailureDetail(tax_texts::kNotLoaded, detail), true));
    }
}

void TaxBloc::onAdd(const tax::AddElement &)
{
    TaxState next = withEditorStatus(state(), TaxStatus::loaded);
    // The empty id marks a row that is not stored yet; onRemove and withStoredProgress rely on it.
    next.taxItems << Tax{.tax = 0, .id = QString()};
    emitState(std::move(next));
}

void TaxBloc::onEdit(const tax::EditElement &event)
{
    if (event.index < 0 || event.index >= state().taxItems.size())
        return;
    TaxState next = withEditorStatus(state(), TaxStatus::loaded);
    next.taxItems[event.index].tax = event.tax;
    emitState(std::move(next));
}

void TaxBloc::onRemove(const tax::RemoveElement &event)
{
    if (event.index < 0 || event.index >= state().taxItems.size())
        return;
    TaxState next = withEditorStatus(state(), TaxStatus::loaded);
    const Tax removed = next.taxItems.takeAt(event.index);
    // A row without an id has nothing stored to delete, so it just disappears from the page.
    if (!removed.id.isEmpty())
        next.deletedItems << removed;
    emitState(std::move(next));
}

QCoro::Task<> TaxBloc::onSave(tax::EditTax)
{
    emitStatus(TaxStatus::loading);
    const TaxState before = stateSnapshot();
    std::optional<QString> detail;
    try {
        co_await m_parts->updateTaxRates(before.savedItems, before.taxItems, before.deletedItems);
        emitStatus(TaxStatus::saved);
        add(tax::LoadTax{});
        co_return;
    } catch (...) {
        // C++ allows no co_await inside a handler, so only the text is taken here and the stored
        // rates are read again below.
        detail = caughtUserMessage(u"Fehler beim Speichern der Steuersätze "_s);
    }
    TaxState failed = before;
    try {
        failed = co_await withStoredProgress(before);
    } catch (...) {
        // If this read fails too, the page keeps the lists from before the save and the text of
        // the first error.
        caughtUserMessage(u"Fehler beim Laden der Steuersätze nach einem Speicherfehler "_s);
    }
    emitState(withEditorFailure(std::move(failed), detail, false));
}

QCoro::Task<TaxState> TaxBloc::withStoredProgress(TaxState before)
{
    // A save that failed part-way has deleted, changed and created some rates already. The next save must finish
    // it, not repeat it: a rate deleted twice fails again, a row created twice stays twice.
    const QList<Tax> stored = (co_await m_parts->listTaxRates()).second;
    QStringList known;
    for (const Tax &rate : std::as_const(before.savedItems))
        known << rate.id;
    QStringList storedIds;
    QStringList created; // in the order they were made, which is the order of the new rows on the page
    for (const Tax &rate : stored) {
        storedIds << rate.id;
        if (!known.contains(rate.id))
            created << rate.id;
    }
    TaxState next = before;
    next.savedItems = stored;
    next.deletedItems.clear();
    for (const Tax &rate : std::as_const(before.deletedItems))
        if (storedIds.contains(rate.id))
            next.deletedItems << rate;
    // Gives the created ids to the new rows in page order. With a and b saved, b removed and X and
    // Y added, a save that stops after creating X as c leaves a and c stored: X gets id c, Y stays
    // without one, and b is no longer listed for deletion.
    for (Tax &row : next.taxItems) {
        if (row.id.isEmpty() && !created.isEmpty())
            row.id = created.takeFirst();
    }
    co_return next;
}

} // namespace corvalind
