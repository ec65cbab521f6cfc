#pragma once

#include "features/job_editor/blocs/kva/kva_list.h"

#include <QColor>
#include <QIcon>
#include <QString>

class QLabel;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace corvalind::kva_ui {

// Line icons the shared set lacks, drawn the same way (48 px canvas, round 4 px strokes).
enum class KvaIcon { Link, DragHandle, Build, Clock, Document, EmptyBox };
QIcon kvaIcon(KvaIcon kind, const QColor &color);

// The top of every estimate dialog: the title (heading font) and, at the right, the close icon, whose button
// is returned for the dialog to connect.
QToolButton *addTitleRow(QVBoxLayout *column, QWidget *owner, const QString &title);
// The grey explanation under a title or heading.
QLabel *addGreyText(QVBoxLayout *column, QWidget *owner, const QString &text);
// A bold section heading.
QLabel *addHeading(QVBoxLayout *column, QWidget *owner, const QString &text);

// The background of an estimate's status cell, and its text: white, but dark on a light background (amber), where
// white could not be read.
QColor statusToneColor(KvaStatusTone tone);
QColor statusTextColor(const QColor &background);

inline constexpr QRgb kGreen = 0xFF4CAF50;

} // namespace corvalind::kva_ui
