#pragma once

#include "features/job_editor/blocs/find_price/find_price_bloc.h"

#include <QLabel>
#include <QWidget>

#include <qcoro/qcorotask.h>

#include <memory>

class QScrollArea;

namespace corvalind {

class ScrollLock;

class BusyIndicator;
class CustomTextField;
class PriceBox;

// What the price finder needs: the catalogue's devices and faults (the job list hands over its own).
struct FindPriceInputs
{
    std::shared_ptr<DeviceRepository> devices{};
    std::shared_ptr<ErrorRepository> errors{};
};

// "Preis finden": a device of the catalogue, then one of its faults, and the price the shop asks for that
// repair. Writes nothing.
class FindPriceDialog : public QWidget
{
    Q_OBJECT
public:
    explicit FindPriceDialog(std::shared_ptr<FindPriceBloc> bloc, QWidget *parent = nullptr);

    const std::shared_ptr<FindPriceBloc> &bloc() const { return m_bloc; }
    CustomTextField *deviceField() const { return m_deviceField; }
    CustomTextField *errorField() const { return m_errorField; }
    // The price chip while a price is shown, else null.
    PriceBox *priceChip() const { return m_priceBox; }
    bool showsProgress() const;
    QWidget *deviceMark() const { return m_deviceMark; }
    QWidget *errorMark() const { return m_errorMark; }

Q_SIGNALS:
    void closeRequested();

private:
    void render(const FindPriceState &state);
    void chooseDevice(std::optional<Device> device);
    void chooseError(std::optional<Error> error, bool moveOn);

    std::shared_ptr<FindPriceBloc> m_bloc;
    CustomTextField *m_deviceField = nullptr;
    CustomTextField *m_errorField = nullptr;
    QLabel *m_deviceMark = nullptr;
    QLabel *m_errorMark = nullptr;
    QWidget *m_priceSection = nullptr;
    PriceBox *m_priceBox = nullptr;
    BusyIndicator *m_busy = nullptr;
    std::optional<Device> m_device;
    ScrollLock *m_scrollLock = nullptr;
};

// Shows the price finder with a state holder of its own; completes with false once it is closed (it gives
// no other answer).
QCoro::Task<bool> showFindPriceDialog(QWidget *parent, FindPriceInputs inputs);

} // namespace corvalind
