/*
 * Declares a settings page over a shared StyleBloc, plus free functions that give a preview text
 * for a layout number. StyleState comes in through render(), while change() accepts a function
 * that edits StyleFields. The page keeps plain pointers to its widgets and hands them out through
 * const accessors, with the toggles in a map keyed by Switch.
 */
#pragma once

#include "components/custom_list_tile.h"
#include "features/settings/blocs/style/style_bloc.h"
#include "features/settings/screens/page_pattern/settings_page_frame.h"
#include "features/settings/screens/settings_icons.h"

#include <QMap>

#include <functional>
#include <memory>

class QLabel;

namespace corvalind {

class ToggleSwitch;

// The page "Anzeige / Darstellung": the shop's display switches, the follow-up colour and the two print layouts.
class GeneralSettingsStyleScreen : public SettingsPageFrame
{
    Q_OBJECT
public:
    explicit GeneralSettingsStyleScreen(std::shared_ptr<StyleBloc> bloc, QWidget *parent = nullptr);

    enum class Switch { repeatTime, imei, reducedColor, storagePlaces, noCode };
    // QMap::value() gives a null pointer for a switch that has no entry in the map, and it does
    // not insert one.
    ToggleSwitch *toggle(Switch which) const { return m_switches.value(which); }
    QWidget *colorSwatchWidget() const { return m_swatch; }
    QWidget *resetColorButton() const { return m_reset; }
    CustomListTileList *labelStyles() const { return m_labelStyles; }
    CustomListTileList *estimateStyles() const { return m_estimateStyles; }
    QLabel *labelPreview() const { return m_labelPreview; }
    QLabel *estimatePreview() const { return m_estimatePreview; }
    // Opens the colour dialog; a colour chosen there becomes the follow-up colour.
    QCoro::Task<> pickColor();

private:
    void render(const StyleState &state);
    void change(std::function<void(StyleFields &)> apply);
    // The pointer to member names the bool in StyleFields that belongs to the switch, so one
    // function can serve different settings without a case for each.
    void addSwitch(Switch which, const QString &heading, const QString &description, const QString &title,
                   bool StyleFields::*field, SettingsIcon icon);
    QWidget *colorRow();
    // The pointer is passed by reference so that the function can set the caller's label member
    // itself.
    QWidget *previewRow(QLabel *&preview);
    CustomListTileList *styleList(QVBoxLayout *holder, CustomListTileList *old, CustomListTileList::Options options);

    std::shared_ptr<StyleBloc> m_bloc;
    QMap<Switch, ToggleSwitch *> m_switches;
    QWidget *m_swatch = nullptr;
    QWidget *m_reset = nullptr;
    CustomListTileList *m_labelStyles = nullptr;
    CustomListTileList *m_estimateStyles = nullptr;
    QVBoxLayout *m_labelHolder = nullptr;
    QVBoxLayout *m_estimateHolder = nullptr;
    QLabel *m_labelPreview = nullptr;
    QLabel *m_estimatePreview = nullptr;
};

// The preview texts of the two print layouts.
QString labelStylePreview(qint64 style);
QString estimateStylePreview(qint64 style);

} // namespace corvalind
