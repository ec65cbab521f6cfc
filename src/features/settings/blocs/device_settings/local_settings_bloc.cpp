/*
 * Moves this device's settings between the cache, its stored form and the page's state. Each
 * handler copies the current state, alters the copy and emits it, so values it does not touch
 * carry over. Edits stay in the state alone until a save puts the event's values into the cache
 * and stores them. Failures of loading and saving meet in one helper, which records the phase so
 * that the message text can name it.
 */
#include "features/settings/blocs/device_settings/local_settings_bloc.h"

#include "core/cache.h"
#include "features/shell/blocs/editor_state.h"

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace corvalind {

// Blanks around the number are dropped and the rest must parse completely: " 12 " gives 12, while
// "12a", an empty text or a number too large for an int gives 1.
int keypadNumberFromText(const QString &text)
{
    bool ok = false;
    const int number = text.trimmed().toInt(&ok, 10);
    return ok ? number : 1;
}

QString local_settings_texts::failure(const LocalSettingsState &state)
{
    // With no phase recorded, the text speaks of loading.
    const QString action = state.errorLoading.value_or(true) ? u"laden"_s : u"speichern"_s;
    return withFailureDetail(u"beim "_s + action + u" der lokalen Einstellungen ist ein Fehler aufgetreten"_s,
                             state.message);
}

LocalSettingsBloc::LocalSettingsBloc(std::function<void(bool dark)> applyTheme)
    : Bloc(LocalSettingsState{})
    , m_applyTheme(std::move(applyTheme))
{
    on(&LocalSettingsBloc::onLoad);
    on(&LocalSettingsBloc::onChange);
    on(&LocalSettingsBloc::onSave);
}

// Only the status, message and phase change, so the page keeps the values it showed before the
// failure.
void LocalSettingsBloc::emitFailure(const std::exception &error, bool loading)
{
    LocalSettingsState failed = state();
    failed.status = LocalSettingsStatus::error;
    failed.message = QString::fromUtf8(error.what());
    failed.errorLoading = loading;
    emitState(std::move(failed));
}

void LocalSettingsBloc::onLoad(const local_settings::LoadLocalSettings &)
{
    try {
        // Has to come before the reads below, which take their values from the cache. A key
        // without a value gets its default: pad 1, light theme, both figures shown.
        loadCache();
        LocalSettingsState loaded = state();
        loaded.status = LocalSettingsStatus::initial;
        loaded.keypadNumber = cache().get<int>(cache_keys::keypadNumber).value_or(1);
        loaded.darkMode = cache().get<bool>(cache_keys::darkMode).value_or(false);
        loaded.showWorkerStatistics = cache().get<bool>(cache_keys::showWorkerStatistics).value_or(true);
        loaded.showPredictedRevenue = cache().get<bool>(cache_keys::showPredictedRevenue).value_or(true);
        emitState(std::move(loaded));
    } catch (const std::exception &error) {
        emitFailure(error, true);
    }
}

void LocalSettingsBloc::onChange(const local_settings::ChangeValue &event)
{
    LocalSettingsState next = state();
    next.status = LocalSettingsStatus::loaded;
    // An empty optional keeps the present value, so an event carrying only darkMode leaves both
    // figures as they are. The theme itself is not switched here, only by a save.
    next.darkMode = event.darkMode.value_or(next.darkMode);
    next.showWorkerStatistics = event.showWorkerStatistics.value_or(next.showWorkerStatistics);
    next.showPredictedRevenue = event.showPredictedRevenue.value_or(next.showPredictedRevenue);
    emitState(std::move(next));
}

void LocalSettingsBloc::onSave(const local_settings::SaveLocalSettings &event)
{
    try {
        cache().put(cache_keys::keypadNumber, event.keypadNumber);
        cache().put(cache_keys::darkMode, event.darkMode);
        cache().put(cache_keys::showWorkerStatistics, event.showWorkerStatistics);
        cache().put(cache_keys::showPredictedRevenue, event.showPredictedRevenue);
        // The puts come first because this call stores what the cache holds by then.
        saveCache();
    } catch (const std::exception &error) {
        emitFailure(error, false);
        // Leaves before the theme switch, so a failed save does not change the application's look.
        return;
    }
    // The constructor's default is an empty function, and calling that would throw.
    if (m_applyTheme)
        m_applyTheme(event.darkMode);
    LocalSettingsState saved = state();
    saved.status = LocalSettingsStatus::saved;
    saved.keypadNumber = event.keypadNumber;
    saved.darkMode = event.darkMode;
    saved.showWorkerStatistics = event.showWorkerStatistics;
    saved.showPredictedRevenue = event.showPredictedRevenue;
    emitState(std::move(saved));
}

} // namespace corvalind
