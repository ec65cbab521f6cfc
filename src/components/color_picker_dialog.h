#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

#include <qcoro/qcorotask.h>

namespace corvalind {

class ColorPicker;

// The content of the colour dialog: a title, the picker and the buttons "Abbrechen" and "Speichern".
class ColorPickerContent : public QWidget
{
    Q_OBJECT
public:
    ColorPickerContent(const QString &title, std::optional<QColor> current, QWidget *parent = nullptr);

    ColorPicker *picker() const { return m_picker; }
    // The colour last chosen, or the starting colour while nothing was changed.
    std::optional<QColor> picked() const { return m_picked; }

Q_SIGNALS:
    void saveRequested();
    void cancelRequested();

private:
    ColorPicker *m_picker;
    std::optional<QColor> m_picked;
};

// Lets the user choose a colour. Completes, once the dialog has closed, with the chosen colour after
// "Speichern"; closing it any other way ("Abbrechen", Escape, a press outside) discards the changes and
// gives back `current` unchanged, so a caller that stores the answer stores nothing new.
QCoro::Task<std::optional<QColor>> showColorPickerDialog(QWidget *context, QString title,
                                                         std::optional<QColor> current = std::nullopt);

} // namespace corvalind
