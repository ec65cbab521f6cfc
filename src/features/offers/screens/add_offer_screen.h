#pragma once

#include "features/offers/blocs/add_offer_bloc.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class QCheckBox;
class QHBoxLayout;

namespace corvalind {

class ContainerIconButton;
class CustomAppBar;
class CustomTextField;
class LoadingOverlay;
class OfferCard;

// The image picker: the chosen file's path, or the empty text when the user cancelled.
using ImagePathPicker = std::function<QCoro::Task<QString>(QWidget *context)>;
ImagePathPicker desktopImagePicker();

// The editor of one offer: its preview beside (or above, in a narrow window) the form.
class AddOfferScreen : public QWidget
{
    Q_OBJECT
public:
    AddOfferScreen(std::shared_ptr<AddOfferBloc> bloc, ImagePathPicker pickImage, std::function<void()> leave,
                   QWidget *parent = nullptr);

    CustomTextField *nameField() const { return m_name; }
    CustomTextField *lineField(int line) const { return m_lines[line - 1]; }
    OfferCard *preview() const { return m_preview; }
    QString title() const;
    void setLeave(std::function<void()> leave) { m_leave = std::move(leave); }
    // Validates and sends the save, as the save button does; false when the form refused.
    bool save();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildForm();
    QWidget *colourRow(const QString &tip, const QString &pickerTitle, int which);
    void build(const AddOfferState &state);
    void react(const AddOfferState &state);
    QCoro::Task<> pickColour(QString title, int which);
    QCoro::Task<> pickImage();
    QCoro::Task<> deleteOffer();
    Offer offerFromForm() const;

    std::shared_ptr<AddOfferBloc> m_bloc;
    ImagePathPicker m_pickImage;
    std::function<void()> m_leave;
    CustomAppBar *m_bar;
    QHBoxLayout *m_body;
    OfferCard *m_preview;
    CustomTextField *m_name;
    std::array<CustomTextField *, 3> m_lines{};
    std::array<QWidget *, 3> m_dots{};
    QCheckBox *m_available;
    ContainerIconButton *m_removeImage;
    LoadingOverlay *m_loading;
    QWidget *m_deleteAction;
};

} // namespace corvalind
