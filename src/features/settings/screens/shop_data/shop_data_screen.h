#pragma once

#include "features/settings/blocs/shop_data/shop_data_bloc.h"
#include "features/settings/screens/page_pattern/settings_page_frame.h"

namespace corvalind {

// "Shop-Daten": the shop's name, address and contact data, its web site, the jobs done before this system, the
// small-business switch and the two theme colours, saved in one write of the store document.
class ShopDataScreen : public SettingsPageFrame
{
    Q_OBJECT
public:
    explicit ShopDataScreen(std::shared_ptr<ShopDataBloc> bloc, QWidget *parent = nullptr);

    CustomTextField *field(const QString &label) const;

private:
    QWidget *colorRow(const QString &heading, const QString &tooltip, bool primary);
    void pickColor(bool primary);
    void setColor(bool primary, const QColor &color);
    void save();

    std::shared_ptr<ShopDataBloc> m_bloc;
    QList<CustomTextField *> m_fields;
    QWidget *m_primarySwatch = nullptr;
    QWidget *m_secondarySwatch = nullptr;
};

} // namespace corvalind
