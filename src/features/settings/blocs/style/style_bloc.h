#pragma once

#include "features/settings/blocs/page_pattern/store_settings_bloc.h"

#include <QColor>
#include <QString>

#include <memory>

namespace corvalind {

inline constexpr QRgb kDefaultRepeatColor = 0xFF2196F3;

// The display and style page's values: the follow-up mark and its colour, the serial-number wording, reduced
// colours, the storage-place feature, the pad's "no code" choice and the two print layouts.
struct StyleFields
{
    bool showRepeatTime = true;
    QColor repeatColor = QColor::fromRgba(kDefaultRepeatColor);
    bool showIMEI = true;
    bool reducedColor = false;
    bool useStoragePlaces = true;
    bool enableNoCode = true;
    qint64 etikettStyle = 1;
    qint64 kvaStyle = 1;

    static StyleFields fromStore(const Store &store);
    // The store with these eight values put in.
    Store appliedTo(const Store &store) const;

    bool operator==(const StyleFields &) const = default;
};

using StyleBloc = StoreSettingsBloc<StyleFields>;
using StyleState = StyleBloc::State;

// Writes the eight display keys and nothing else. With storage places switched off it first makes sure no
// storage place holds a job, on every save: a job may have been put into a place since the last one.
std::shared_ptr<StyleBloc> makeStyleBloc(std::shared_ptr<StoreRepository> stores, Store store);

namespace style_texts {
inline const QString kTitle = QStringLiteral("Anzeige / Darstellung");
inline const QString kSubject = QStringLiteral("Anzeige / Style Einstellungen");
inline const QString kSaved = QStringLiteral("die Anzeige / Style Einstellungen wurden erfolgreich gespeichert");
// Why storage places cannot be switched off while `place` holds a job.
QString storagePlaceInUse(const QString &place);
} // namespace style_texts

} // namespace corvalind
