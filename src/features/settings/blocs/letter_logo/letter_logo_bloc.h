#pragma once

#include "bloc/bloc.h"
#include "repositories/store_repository/models/store.h"
#include "repositories/store_repository/store_repo.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

namespace corvalind {

enum class LetterLogoStatus { initial, loading, loaded, saved, error };

// One of the two files of the page: the stored one, a newly picked one (not saved yet), and whether the stored one
// goes on saving.
struct PickedFile
{
    std::optional<QString> path{}; // the picked file, none while nothing is picked
    std::optional<QByteArray> bytes{}; // its content, read when it was picked
    std::optional<QByteArray> current{}; // the stored file
    bool removeStored = false;

    // What the frame shows: the picked file, else the stored one.
    std::optional<QByteArray> shown() const { return bytes ? bytes : current; }
    bool operator==(const PickedFile &) const = default;
};

struct LetterLogoState
{
    LetterLogoStatus status = LetterLogoStatus::initial;
    Store store{};
    PickedFile letter{};
    PickedFile logo{};
    std::optional<QString> message{};
    bool messageOverride = false;

    bool operator==(const LetterLogoState &) const = default;
};

namespace letter_logo {

struct Load
{ };
// A file chosen in the picker, none when the picker was cancelled.
struct ChangedPdf
{
    std::optional<QString> path;
};
struct ChangedLogo
{
    std::optional<QString> path;
};
// Drops the picked file, or marks the stored one for deletion when none is picked.
struct DeletePdf
{ };
struct DeleteLogo
{ };
struct SaveChanges
{ };

} // namespace letter_logo

using LetterLogoEvent = std::variant<letter_logo::Load, letter_logo::ChangedPdf, letter_logo::ChangedLogo,
                                     letter_logo::DeletePdf, letter_logo::DeleteLogo, letter_logo::SaveChanges>;

// The letter paper (background of the printed documents) and the logo: shown as stored, replaced or removed, saved
// in one step; the store is read again afterwards, so the next document and mail use the new files.
class LetterLogoBloc : public Bloc<LetterLogoEvent, LetterLogoState>
{
public:
    LetterLogoBloc(std::shared_ptr<StoreRepository> stores, Store store);

private:
    QCoro::Task<> onLoad(letter_logo::Load event);
    void onChangedPdf(const letter_logo::ChangedPdf &event);
    void onChangedLogo(const letter_logo::ChangedLogo &event);
    void onDeletePdf(const letter_logo::DeletePdf &event);
    void onDeleteLogo(const letter_logo::DeleteLogo &event);
    QCoro::Task<> onSave(letter_logo::SaveChanges event);
    void pick(const std::optional<QString> &path, PickedFile LetterLogoState::*file);
    void drop(PickedFile LetterLogoState::*file);
    void emitStatus(LetterLogoStatus status, std::optional<QString> message = std::nullopt,
                    bool messageOverride = false);

    std::shared_ptr<StoreRepository> m_stores;
};

} // namespace corvalind
