#pragma once

#include "features/devices/blocs/device_image_bloc.h"
#include "features/devices/screens/logo_cache.h"
#include "widgets/page_closer.h"

#include <QMap>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QVBoxLayout;

namespace corvalind {

class CustomAppBar;
class CustomTextField;
class LoadingOverlay;

// "Marken Logos": every manufacturer with a preview of its logo and the field for the logo's address. The
// fields belong to the manufacturers by id, so a manufacturer added or removed meanwhile never moves an
// address to another one; what was typed stays over a reload.
class DeviceImagesScreen : public QWidget
{
    Q_OBJECT
public:
    // The screen owns the state holder and closes it when it goes.
    DeviceImagesScreen(std::shared_ptr<DeviceImageBloc> bloc, std::shared_ptr<LogoCache> logos,
                       std::function<void()> close = {}, QWidget *parent = nullptr);
    ~DeviceImagesScreen() override;

    CustomTextField *addressField(const QString &manufacturerId) const { return m_fields.value(manufacturerId); }
    QLabel *preview(const QString &manufacturerId) const { return m_previews.value(manufacturerId); }
    void save();

private:
    void render(const DeviceImageState &state);
    void listen(const DeviceImageState &state);
    void addRow(const Manufacturer &manufacturer);
    QCoro::Task<> showLogo(QString manufacturerId);
    void closePage();

    std::shared_ptr<DeviceImageBloc> m_bloc;
    std::shared_ptr<LogoCache> m_logos;
    std::function<void()> m_close;
    PageCloser m_closer;
    CustomAppBar *m_appBar;
    QVBoxLayout *m_rows;
    LoadingOverlay *m_overlay;
    QMap<QString, CustomTextField *> m_fields;
    QMap<QString, QLabel *> m_previews;
};

} // namespace corvalind
