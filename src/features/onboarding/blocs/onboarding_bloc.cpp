/*
 * Runs the first-run wizard: it loads what a step needs, collects the input in the state, imports
 * the chosen catalogues and writes the result at the end. Each event goes to the handler
 * registered for it in the constructor, and the handlers publish their changes through emitWith.
 * Moving to a step loads its data on the first visit and enters the step afterwards, with or
 * without an error. The import remembers each finished catalogue in the state, so a new try
 * continues where the last one stopped. Colours, shop data and numbers stay in the state until
 * onFinished writes them, the store last.
 */
#include "features/onboarding/blocs/onboarding_bloc.h"

#include "bloc/bloc_support.h"
#include "features/shell/blocs/caught_failure.h"
#include "repositories/store_repository/models/numbers_error.h"

using namespace Qt::StringLiterals;

namespace corvalind {

namespace {

// Stands in the message when caughtUserMessage has no text for the failure.
const QString kUnknownReason = u"unbekannter Fehler"_s;

// A typed next number, or the stored one when the text is no number (the step lets only digits through).
qint64 typedNumber(const QString &text, qint64 stored)
{
    // Surrounding blanks are dropped, so " 120 " gives 120. An empty field, or a number too large
    // for 64 bits, fails to convert and gives the stored number.
    bool ok = false;
    const qint64 number = text.trimmed().toLongLong(&ok);
    return ok ? number : stored;
}

// Two conflicts with the range names "A" and "B" and the expected numbers 120 and 45 end the
// sentence with "A ab 120, B ab 45".
QString numbersConflictText(const QList<NumberError> &conflicts)
{
    QStringList ranges;
    for (const NumberError &conflict : conflicts)
        ranges << conflict.rangeName + u" ab "_s + QString::number(conflict.expectedNumber);
    return u"Diese Nummern sind schon vergeben. Wählen Sie als nächste Nummer mindestens: "_s + ranges.join(u", "_s);
}

// Removes the category when it is chosen and appends it otherwise. The list keeps the order of
// choosing, which is also the order of import; a category taken out and chosen again moves to the
// end.
void toggle(QList<CatalogueCategory> &chosen, const CatalogueCategory &category)
{
    const qsizetype at = chosen.indexOf(category);
    if (at >= 0)
        chosen.removeAt(at);
    else
        chosen.append(category);
}

} // namespace

OnboardingState OnboardingState::inital(const Store &store)
{
    OnboardingState state;
    state.primaryColor = store.appColor;
    state.secondaryColor = store.secondaryColor;
    // Filled by position, so the order must follow the fields of OnboardingStoreForm. They are all
    // texts, and two swapped entries would compile without complaint.
    state.form = {store.storeName,
                  store.street,
                  store.plz,
                  store.city,
                  store.email,
                  store.telephoneNumber,
                  store.url.value_or(QString()),
                  store.taxNumber};
    return state;
}

// The base class is built first and reads the store before the last initialiser moves it into
// m_store. That copy is the starting point for the store written at the end.
OnboardingBloc::OnboardingBloc(std::shared_ptr<FileHandlingRepository> files, std::shared_ptr<StoreRepository> stores,
                               ShopBasicsRepositories basics, Store store)
    : Bloc(OnboardingState::inital(store))
    , m_files(std::move(files))
    , m_stores(std::move(stores))
    , m_basics(std::move(basics))
    , m_store(std::move(store))
{
    // Every alternative of OnboardingEvent has its handler here; a new event type needs a line of
    // its own.
    on(&OnboardingBloc::onMove);
    on(&OnboardingBloc::onChangeColor);
    on(&OnboardingBloc::onChangeForm);
    on(&OnboardingBloc::onChangeNumbers);
    on(&OnboardingBloc::onSelectDevice);
    on(&OnboardingBloc::onSelectError);
    on(&OnboardingBloc::onUpload);
    on(&OnboardingBloc::onFinished);
}

// Counts back through the enum's values, so the order of declaration is the order of the steps:
// numbers (3) leads back to store (2). The first step stays where it is.
OnboardingStatus OnboardingBloc::previousStep(OnboardingStatus status)
{
    return status == OnboardingStatus::welcome ? status : OnboardingStatus(int(status) - 1);
}

// Changes a copy of the state and publishes it. The error flag is cleared before the change runs,
// so only a change that sets it reports a failure. The message is not cleared here, as
// importFailed() still reads it in later states; handlers that want it gone reset it themselves.
void OnboardingBloc::emitWith(const std::function<void(OnboardingState &)> &change)
{
    OnboardingState next = state();
    next.error = false;
    change(next);
    emitState(std::move(next));
}

QCoro::Task<> OnboardingBloc::onMove(onboarding::MoveToScreen event)
{
    // The loads run before the status changes, so the old step stays visible with the loading flag
    // set. The three targets exclude each other, so at most one load runs per move. A failed load
    // leaves its value empty, and the next move to that step tries again; a loaded one is not
    // fetched twice, which also keeps numbers already typed.
    std::optional<QString> loadFailure;
    if (event.target == OnboardingStatus::numbers && !state().storedNumbers)
        loadFailure = co_await loadNumbers();
    if (event.target == OnboardingStatus::selectDevicesToLoad && !state().deviceCategories)
        loadFailure = co_await loadCatalogues(true);
    if (event.target == OnboardingStatus::selectErrorsToLoad && !state().errorCategories)
        loadFailure = co_await loadCatalogues(false);
    if (event.target == OnboardingStatus::uploading)
        add(onboarding::UploadSelectedDatabases{});
    // A failed load is reported by the state that enters the step, once.
    emitWith([&](OnboardingState &next) {
        next.status = event.target;
        // Ends the loading flag that the load functions switch on, in the same state that shows
        // the new step.
        next.loading = false;
        next.error = loadFailure.has_value();
        next.message = loadFailure;
    });
}

// Switches the loading flag on but not off; the caller has to clear it, as onMove does. Failures
// come back as text instead of an exception, so that the caller can report them together with the
// step change.
QCoro::Task<std::optional<QString>> OnboardingBloc::loadCatalogues(bool devices)
{
    emitWith([](OnboardingState &next) { next.loading = true; });
    const QString what = devices ? u"Gerätedatenbanken"_s : u"Fehlerdatenbank"_s;
    try {
        QList<CatalogueCategory> categories;
        if (devices)
            categories = co_await m_files->getAllDeviceCategories();
        else
            categories = co_await m_files->getAllErrorCategories();
        emitWith([&](OnboardingState &next) { (devices ? next.deviceCategories : next.errorCategories) = categories; });
        co_return std::nullopt;
    } catch (...) {
        const QString reason = caughtUserMessage(u"Fehler beim Laden der "_s + what + u" "_s).value_or(kUnknownReason);
        co_return u"Fehler beim Laden der "_s + what + u" ("_s + reason + u")"_s;
    }
}

QCoro::Task<std::optional<QString>> OnboardingBloc::loadNumbers()
{
    emitWith([](OnboardingState &next) { next.loading = true; });
    try {
        const StoreNumbers numbers = co_await m_stores->getNumbers();
        emitWith([&](OnboardingState &next) {
            // The stored numbers and the form are filled in one state, so the fields never lag
            // behind the numbers they start from. The form is filled by position: customer, job,
            // invoice.
            next.storedNumbers = numbers;
            const auto text = [&](const QString &key) { return QString::number(numbers.value(key)); };
            next.numbersForm = {text(u"customerNumber"_s), text(u"jobNumber"_s), text(u"invoiceNumber"_s)};
        });
        co_return std::nullopt;
    } catch (...) {
        const QString reason = caughtUserMessage(u"Fehler beim Laden der Nummernkreise "_s).value_or(kUnknownReason);
        co_return u"Fehler beim Laden der Nummernkreise ("_s + reason + u")"_s;
    }
}

void OnboardingBloc::onChangeColor(const onboarding::ChangeColor &event)
{
    // A colour missing from the event keeps its current value, so one event can change either
    // colour or both.
    emitWith([&](OnboardingState &next) {
        if (event.main)
            next.primaryColor = *event.main;
        if (event.second)
            next.secondaryColor = *event.second;
    });
}

void OnboardingBloc::onChangeForm(const onboarding::ChangeStoreForm &event)
{
    // Replaces the whole form: the sender must include the unchanged fields too, or they become
    // empty.
    emitWith([&](OnboardingState &next) { next.form = event.form; });
}

void OnboardingBloc::onChangeNumbers(const onboarding::ChangeNumbersForm &event)
{
    emitWith([&](OnboardingState &next) { next.numbersForm = event.form; });
}

void OnboardingBloc::onSelectDevice(const onboarding::SelectDeviceCategory &event)
{
    emitWith([&](OnboardingState &next) { toggle(next.selectedDeviceCategories, event.category); });
}

void OnboardingBloc::onSelectError(const onboarding::SelectErrorCategory &event)
{
    emitWith([&](OnboardingState &next) { toggle(next.selectedErrorCategories, event.category); });
}

QCoro::Task<> OnboardingBloc::onUpload(onboarding::UploadSelectedDatabases)
{
    // A new try starts without the failure of the last one.
    emitWith([](OnboardingState &next) {
        next.status = OnboardingStatus::uploading;
        next.message.reset();
    });
    // The choice is fixed at the start, because the state can change while an import is awaited.
    // The lists of finished imports are read from the live state instead.
    const OnboardingState start = stateSnapshot();
    for (const DeviceCategory &category : start.selectedDeviceCategories) {
        // Skips what an earlier try has imported. With three catalogues chosen and the second one
        // failing, the first is recorded, and the next try starts at the second.
        if (state().successfulDeviceCategories.contains(category))
            continue;
        const bool imported = co_await importOne(category, true);
        // The first failure ends the run. The status stays at uploading and importOne has set the
        // message, which is how importFailed() recognises the stop.
        if (!imported)
            co_return;
    }
    for (const ErrorCategory &category : start.selectedErrorCategories) {
        if (state().successfulErrorCategories.contains(category))
            continue;
        const bool imported = co_await importOne(category, false);
        if (!imported)
            co_return;
    }
    // Reached when no import failed, and also when nothing was chosen, since both loops then do
    // nothing.
    emitWith([](OnboardingState &next) {
        next.status = OnboardingStatus::finished;
        next.loadingMessage.clear();
    });
}

// Announces the catalogue, imports it and records the outcome in the state. The flag selects the
// wording of the failure and the list that receives the finished category.
QCoro::Task<bool> OnboardingBloc::importOne(CatalogueCategory category, bool devices)
{
    emitWith(
        [&](OnboardingState &next) { next.loadingMessage = u"\""_s + category.categoryName + u"\" werden geladen"_s; });
    try {
        co_await m_files->importCatalogue(category.cvdId);
    } catch (...) {
        const QString start = devices ? u"Fehler beim Hochladen der Gerätedatenbank für "_s
                                      : u"Fehler beim Hochladen der Fehlerdatenbank für "_s;
        const QString reason = caughtUserMessage(start + category.categoryName + u" "_s).value_or(kUnknownReason);
        emitWith([&](OnboardingState &next) {
            next.error = true;
            next.message = start + category.categoryName + u" ("_s + reason + u")"_s;
        });
        co_return false;
    }
    // Recorded only after the awaited import has ended without an exception, because onUpload
    // skips whatever is in these lists.
    emitWith([&](OnboardingState &next) {
        (devices ? next.successfulDeviceCategories : next.successfulErrorCategories).append(category);
    });
    co_return true;
}

QCoro::Task<> OnboardingBloc::onFinished(onboarding::FinishedOnboarding)
{
    // One snapshot serves all the writes below, so input that changes during the waits cannot mix
    // with them.
    const OnboardingState current = stateSnapshot();
    // Works on a copy: fields the wizard does not edit keep their values, and m_store stays
    // unchanged for a second finish after a number conflict.
    Store store = m_store;
    store.storeName = current.form.storeName;
    store.street = current.form.street;
    store.plz = current.form.plz;
    store.city = current.form.city;
    store.telephoneNumber = current.form.telephoneNumber;
    store.email = current.form.email;
    store.url = current.form.url;
    store.taxNumber = current.form.taxNumber.trimmed();
    store.appColor = current.primaryColor;
    store.secondaryColor = current.secondaryColor;
    store.firstTime = false;
    bool written = false;
    try {
        // The order matters. A number conflict here ends the run before the basics and the store
        // are written, and the store, which carries the cleared first-time flag, goes last so that
        // the flag is not cleared when an earlier step failed.
        co_await writeNumbers(current);
        co_await ensureShopBasics(m_basics, store);
        co_await m_stores->updateStoreData(std::move(store));
        // Reached only when all three writes went through; it becomes storeWritten in the closing
        // state.
        written = true;
    } catch (const NumbersError &conflict) {
        // The typed numbers stay; the step names the lowest free number of each range that collides.
        emitWith([&](OnboardingState &next) {
            next.status = OnboardingStatus::numbers;
            next.error = true;
            next.message = numbersConflictText(conflict.errors());
        });
        co_return;
    } catch (...) {
        // The store stays first-time: the home screen opens the wizard again with the next store it receives.
        logCaughtFailure(u"Fehler beim Quittieren des Onboardings "_s);
    }
    // The wizard closes after a logged failure as well; storeWritten tells the two outcomes apart.
    emitWith([written](OnboardingState &next) {
        next.status = OnboardingStatus::close;
        next.storeWritten = written;
    });
}

QCoro::Task<void> OnboardingBloc::writeNumbers(OnboardingState current)
{
    // Without stored numbers the step was not entered or its load failed, so there is nothing to
    // compare with and the counters are left alone.
    if (!current.storedNumbers)
        co_return;
    // Both references point into the by-value parameter, which lives in the coroutine's frame, so
    // they stay valid across the wait.
    const StoreNumbers &stored = *current.storedNumbers;
    const OnboardingNumbersForm &typed = current.numbersForm;
    // The arguments go by position: customer, vendor, job, invoice. With 100 stored, a typed "120"
    // writes 120 and an emptied field writes 100 again.
    co_await m_stores->updateNumbers(typedNumber(typed.customerNumber, stored.value(u"customerNumber"_s)),
                                     stored.value(u"vendorNumber"_s),
                                     typedNumber(typed.jobNumber, stored.value(u"jobNumber"_s)),
                                     typedNumber(typed.invoiceNumber, stored.value(u"invoiceNumber"_s)), false);
}

} // namespace corvalind
