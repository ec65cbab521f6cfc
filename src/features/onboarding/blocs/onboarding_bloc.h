#pragma once

#include "bloc/bloc.h"
#include "repositories/file_handling_repository/file_handling_repo.h"
#include "repositories/store_repository/store_repo.h"

#include <QColor>

#include <memory>
#include <optional>
#include <variant>

namespace corvalind {

// The wizard's steps in their order: "back" goes to the step before.
enum class OnboardingStatus {
    welcome,
    generalLayout,
    store,
    moreSettings,
    selectDevicesToLoad,
    selectErrorsToLoad,
    uploading,
    finished,
    close
};

// The shop data the step `store` edits; written onto the store only when the wizard finishes.
struct OnboardingStoreForm
{
    QString storeName, street, plz, city, email, telephoneNumber, url;

    bool operator==(const OnboardingStoreForm &) const = default;
};

struct OnboardingState
{
    OnboardingStatus status = OnboardingStatus::welcome;
    QColor primaryColor;
    QColor secondaryColor;
    std::optional<QList<DeviceCategory>> deviceCategories{};
    QList<DeviceCategory> selectedDeviceCategories{};
    QList<DeviceCategory> successfulDeviceCategories{};
    std::optional<QList<ErrorCategory>> errorCategories{};
    QList<ErrorCategory> selectedErrorCategories{};
    QList<ErrorCategory> successfulErrorCategories{};
    QString loadingMessage{};
    bool loading = false;
    // This state reports a failure; the next state does not carry it on.
    bool error = false;
    std::optional<QString> message{};
    OnboardingStoreForm form{};
    // "Fertig" wrote the shop data and cleared the store's first-time flag.
    bool storeWritten = false;

    static OnboardingState inital(const Store &store);
    // The import stopped at a catalogue; the step offers to try again or to go on without it.
    bool importFailed() const { return status == OnboardingStatus::uploading && message && !loading; }

    bool operator==(const OnboardingState &) const = default;
};

namespace onboarding {
struct MoveToScreen
{
    OnboardingStatus target;
};
struct ChangeColor
{
    std::optional<QColor> main{};
    std::optional<QColor> second{};
};
struct ChangeStoreForm
{
    OnboardingStoreForm form;
};
struct SelectDeviceCategory
{
    DeviceCategory category;
};
struct SelectErrorCategory
{
    ErrorCategory category;
};
// Imports every chosen catalogue not imported yet; also "Erneut versuchen" after a failed import.
struct UploadSelectedDatabases
{ };
struct FinishedOnboarding
{ };
} // namespace onboarding

using OnboardingEvent = std::variant<onboarding::MoveToScreen, onboarding::ChangeColor, onboarding::ChangeStoreForm,
                                     onboarding::SelectDeviceCategory, onboarding::SelectErrorCategory,
                                     onboarding::UploadSelectedDatabases, onboarding::FinishedOnboarding>;

// The first-run wizard: a short tour, the shop's data and colours, and the ready-made catalogues imported into
// the shop. Finishing writes the shop data and colours and clears the store's first-time flag.
class OnboardingBloc : public Bloc<OnboardingEvent, OnboardingState>
{
public:
    OnboardingBloc(std::shared_ptr<FileHandlingRepository> files, std::shared_ptr<StoreRepository> stores, Store store);

    static OnboardingStatus previousStep(OnboardingStatus status);

private:
    QCoro::Task<> onMove(onboarding::MoveToScreen event);
    void onChangeColor(const onboarding::ChangeColor &event);
    void onChangeForm(const onboarding::ChangeStoreForm &event);
    void onSelectDevice(const onboarding::SelectDeviceCategory &event);
    void onSelectError(const onboarding::SelectErrorCategory &event);
    QCoro::Task<> onUpload(onboarding::UploadSelectedDatabases event);
    QCoro::Task<> onFinished(onboarding::FinishedOnboarding event);
    // Loads the device or the fault catalogues: none when the list arrived, else the German failure.
    QCoro::Task<std::optional<QString>> loadCatalogues(bool devices);
    // Imports one catalogue; false when it failed (the failure is then in the state).
    QCoro::Task<bool> importOne(CatalogueCategory category, bool devices);
    void emitWith(const std::function<void(OnboardingState &)> &change);

    std::shared_ptr<FileHandlingRepository> m_files;
    std::shared_ptr<StoreRepository> m_stores;
    Store m_store;
};

} // namespace corvalind
