#pragma once

#include "features/inventory/blocs/add_part_bloc.h"
#include "features/inventory/dialogs/part_form.h"

#include <QWidget>

#include <memory>

class QLabel;
class QTableWidget;

namespace corvalind {

class CustomAppBar;
class CustomTextField;
class LoadingOverlay;
class Launcher;

struct AddPartScreenInputs
{
    RouteToDevice routeToDevice{};
    // Picks the delivery note's PDF; none when cancelled.
    std::function<QCoro::Task<std::optional<QString>>(QWidget *context)> pickNote{};
    // Picks a date, starting at the given one; none when cancelled.
    std::function<QCoro::Task<std::optional<QDate>>(QWidget *context, QDate start)> pickDate{};
    std::shared_ptr<Launcher> launcher{};
};

// The entry of a delivery (supplier, note number, dates, note PDF) or of new products: the table of entries,
// each entered or changed in the product form, and one save for all of them. The labels of the new pieces open
// after the save; the page then starts a new delivery.
class AddPartScreen : public QWidget
{
    Q_OBJECT
public:
    AddPartScreen(std::shared_ptr<AddPartBloc> bloc, AddPartScreenInputs inputs, QWidget *parent = nullptr);
    ~AddPartScreen() override;

    QTableWidget *table() const { return m_table; }
    CustomTextField *supplierField() const { return m_supplier; }
    CustomTextField *noteNumberField() const { return m_noteNumber; }

    // The product form for a new entry (no index) or entry `index`.
    QCoro::Task<> editEntry(std::optional<int> index);
    void save();

private:
    void build();
    QWidget *buildDeliveryData();
    void render(const AddPartState &state);
    void listen(const AddPartState &state);
    QCoro::Task<> pickDate(bool ordered);
    QCoro::Task<> pickNote();
    PartFormInputs formInputs() const;

    std::shared_ptr<AddPartBloc> m_bloc;
    AddPartScreenInputs m_inputs;
    CustomAppBar *m_appBar = nullptr;
    CustomTextField *m_supplier = nullptr;
    CustomTextField *m_noteNumber = nullptr;
    QLabel *m_orderedOn = nullptr;
    QLabel *m_deliveredOn = nullptr;
    QLabel *m_noteChosen = nullptr;
    QTableWidget *m_table = nullptr;
    LoadingOverlay *m_overlay = nullptr;
};

} // namespace corvalind
