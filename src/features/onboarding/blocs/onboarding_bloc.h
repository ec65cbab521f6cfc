#pragma once

#include "bloc/bloc.h"
#include "repositories/file_handling_repository/file_handling_repo.h"
#include "repositories/store_repository/shop_basics.h"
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
    numbers,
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
    QString storeName, street, plz, city, email, telephoneNumber, url, taxNumber;

    bool operator==(const OnboardingStoreForm &) const = default;
};

// The next numbers the step `numbers` edits, as typed; written onto the store's counters only when the wizard
// finishes.
struct OnboardingNumbersForm
{
    QString customerNumber, jobNumber, invoiceNumber;

    bool operator==(const OnboardingNumbersForm &) const = default;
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
    // The shop's next numbers as read when the step `numbers` was first entered; none until then. The supplier
    // number, which the wizard does not ask for, is written back as read.
    std::optional<StoreNumbers> storedNumbers{};
    OnboardingNumbersForm numbersForm{};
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
struct ChangeNumbersForm
{
    OnboardingNumbersForm form;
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

using OnboardingEvent =
    std::variant<onboarding::MoveToScreen, onboarding::ChangeColor, onboarding::ChangeStoreForm,
                 onboarding::ChangeNumbersForm, onboarding::SelectDeviceCategory, onboarding::SelectErrorCategory,
                 onboarding::UploadSelectedDatabases, onboarding::FinishedOnboarding>;

// The first-run wizard: a short tour, the shop's data and colours, its number ranges, and the ready-made catalogues
// imported into the shop. Finishing writes the number ranges, makes what every shop needs before its first job and
// invoice (the standard process and the tax rates), writes the shop data and colours and, last, clears the store's
// first-time flag, so a finish that failed part-way leaves the wizard due and is completed by the next one.
class OnboardingBloc : public Bloc<OnboardingEvent, OnboardingState>
{
public:
    OnboardingBloc(std::shared_ptr<FileHandlingRepository> files, std::shared_ptr<StoreRepository> stores,
                   ShopBasicsRepositories basics, Store store);

    static OnboardingStatus previousStep(OnboardingStatus status);

private:
    QCoro::Task<> onMove(onboarding::MoveToScreen event);
    void onChangeColor(const onboarding::ChangeColor &event);
    void onChangeForm(const onboarding::ChangeStoreForm &event);
    void onChangeNumbers(const onboarding::ChangeNumbersForm &event);
    void onSelectDevice(const onboarding::SelectDeviceCategory &event);
    void onSelectError(const onboarding::SelectErrorCategory &event);
    QCoro::Task<> onUpload(onboarding::UploadSelectedDatabases event);
    QCoro::Task<> onFinished(onboarding::FinishedOnboarding event);
    // Loads the device or the fault catalogues: none when the list arrived, else the German failure.
    QCoro::Task<std::optional<QString>> loadCatalogues(bool devices);
    // Reads the shop's next numbers into the state: none when they arrived, else the German failure.
    QCoro::Task<std::optional<QString>> loadNumbers();
    // Writes the number ranges typed on the step `numbers`, when it was shown.
    QCoro::Task<void> writeNumbers(OnboardingState current);
    // Imports one catalogue; false when it failed (the failure is then in the state).
    QCoro::Task<bool> importOne(CatalogueCategory category, bool devices);
    void emitWith(const std::function<void(OnboardingState &)> &change);

    std::shared_ptr<FileHandlingRepository> m_files;
    std::shared_ptr<StoreRepository> m_stores;
    ShopBasicsRepositories m_basics;
    Store m_store;
};

} // namespace corvalind
