#pragma once

#include "bloc/bloc.h"
#include "repositories/customer_repository/appwrite_customer_repository.h"
#include "repositories/device_repository/appwrite_device_repository.h"
#include "repositories/error_repository/appwrite_error_repository.h"
#include "repositories/job_repository/kiosk_jobs.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <variant>

namespace corvalind {

// The kiosk's steps, in the order the customer walks them.
enum class KioskStatus {
    selectGroup,
    selectManufacturer,
    selectTag,
    selectModell,
    selectErrors,
    enterDetails,
    enterCustomerData,
    summary,
    submitted,
    error,
    route,
};

// The whole intake of one customer. The typed texts are one object of the state holder's, shared by every copy:
// the screens' fields write into it and the handlers read and set it.
struct KioskState
{
    KioskStatus status = KioskStatus::selectGroup;
    std::optional<QString> storeId{};
    std::optional<Job> job{};
    std::optional<Customer> customer{};
    std::optional<Status> statusElement{};
    QStringList groups{QStringLiteral("Smartphone"), QStringLiteral("Computer"), QStringLiteral("Smart Watch"),
                       QStringLiteral("Tablet")};
    QList<Manufacturer> manufacturers{};
    QList<Manufacturer> validManufacturers{};
    QList<Device> devices{};
    QList<Device> validDevices{};
    QStringList validTags{};
    std::optional<QString> group{};
    std::optional<QString> manufacturer{};
    QStringList tags{};
    std::optional<Device> device{};
    QList<Error> errors{};
    QList<Error> validErrors{};
    QList<Error> selectedErrors{};
    QString password{}; // the lock code the customer accepted
    std::optional<QString> b2bEmail{};
    std::optional<QString> b2bCode{};
    bool routed = false;
    std::shared_ptr<KioskTexts> texts = std::make_shared<KioskTexts>();
    bool isFrontend = false;
    bool loading = false;
    bool error = false; // this state reports a failure; never carried into the next one
    std::optional<QString> message{};

    bool isBusiness() const { return b2bCode.has_value(); }

    bool operator==(const KioskState &) const = default;
};

// What the kiosk reads and writes, all for one store: the signed-in shop's, or the web program's for a visitor.
struct KioskRepositories
{
    std::shared_ptr<AppwriteCustomerRepository> customers;
    std::shared_ptr<AppwriteDeviceRepository> devices;
    std::shared_ptr<AppwriteErrorRepository> errors;
    std::shared_ptr<KioskJobs> jobs;

    // `visitor`: the address the web program saw, for the server's per-visitor limits; none in the shop.
    static KioskRepositories of(const ScopePtr &scope, const QString &visitor = {});
};

namespace kiosk {

inline const QString kSubmitFailed = QStringLiteral("Fehler beim Übermitteln des Auftrags (");
inline const QString kDevicesFailed = QStringLiteral("Fehler beim Laden der Geräte");
inline const QString kErrorsFailed = QStringLiteral("Fehler beim Laden der Fehler");
inline const QString kNoSignature = QStringLiteral("Bitte unterschreiben Sie den Auftrag.");

struct Init
{ };
struct ResetB2B
{ };
struct MatchRegularCustomer
{
    QString numberName;
    QString imeiSN;
};
struct MatchB2BCustomer
{
    QString email;
    QString code;
    bool fromLink = false;
};
struct LastStep
{ };
struct NextStep
{ };
struct JumpStep
{
    KioskStatus status;
};
struct LoadDevices
{ };
struct LoadErrors
{ };
struct ChangeGroup
{
    QString group;
};
struct ChangeManufacturer
{
    QString manufacturer;
};
struct ChangeTag
{
    QString tag;
};
struct ChangeDevice
{
    Device device;
};
struct SelectError
{
    Error error;
};
struct EnteredCode
{
    QString code;
};
struct CreateKioskJob
{
    std::optional<QString> branchId;
    QByteArray signature; // PNG; empty when nothing was drawn
};
struct ResetKiosk
{ };

} // namespace kiosk

using KioskEvent =
    std::variant<kiosk::Init, kiosk::ResetB2B, kiosk::MatchRegularCustomer, kiosk::MatchB2BCustomer, kiosk::LastStep,
                 kiosk::NextStep, kiosk::JumpStep, kiosk::LoadDevices, kiosk::LoadErrors, kiosk::ChangeGroup,
                 kiosk::ChangeManufacturer, kiosk::ChangeTag, kiosk::ChangeDevice, kiosk::SelectError,
                 kiosk::EnteredCode, kiosk::CreateKioskJob, kiosk::ResetKiosk>;

// The kiosk's state holder: one customer's intake from the device group to the signed job, in the shop (the
// in-app kiosk) or in the browser (the web program keeps one per visit, `isFrontend`).
class KioskBloc : public Bloc<KioskEvent, KioskState>
{
public:
    KioskBloc(KioskRepositories repositories, bool isFrontend, std::optional<QString> code = std::nullopt,
              std::optional<QString> email = std::nullopt, std::optional<QString> storeId = std::nullopt);

    KioskTexts &texts() const { return *state().texts; }

private:
    void onInit(const kiosk::Init &);
    void onResetB2B(const kiosk::ResetB2B &);
    QCoro::Task<> onMatchRegular(kiosk::MatchRegularCustomer event);
    QCoro::Task<> onMatchB2B(kiosk::MatchB2BCustomer event);
    void onLastStep(const kiosk::LastStep &);
    QCoro::Task<> onNextStep(kiosk::NextStep);
    void onJumpStep(const kiosk::JumpStep &event);
    QCoro::Task<> onLoadDevices(kiosk::LoadDevices);
    QCoro::Task<> onLoadErrors(kiosk::LoadErrors);
    void onChangeGroup(const kiosk::ChangeGroup &event);
    void onChangeManufacturer(const kiosk::ChangeManufacturer &event);
    void onChangeTag(const kiosk::ChangeTag &event);
    void onChangeDevice(const kiosk::ChangeDevice &event);
    void onSelectError(const kiosk::SelectError &event);
    void onEnteredCode(const kiosk::EnteredCode &event);
    QCoro::Task<> onCreateKioskJob(kiosk::CreateKioskJob event);
    void onResetKiosk(const kiosk::ResetKiosk &);

    // The current state, its failure report cleared: the start of every emission.
    KioskState next() const;
    // Ends a handler's loading with a failure the customer sees once.
    void reportFailure(const QString &message);
    void prefillRepairCost();
    QCoro::Task<> matchContact();
    void fillContact(const Customer &customer, bool withSalutation);

    KioskRepositories m_repositories;
    // The id and the secret of the job being submitted, kept for a retry until it is stored.
    QString m_pendingJobId;
    QString m_pendingRetryKey;
};

} // namespace corvalind
