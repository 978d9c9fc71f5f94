// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QColor>

class QWidget;

// A text shown in a colour of its own (a link's blue, a warning's red, the
// current track's green) must stay readable on the desktop's colour scheme,
// light or dark.
namespace app {

// What a widget's text is drawn on: the palette of the nearest widget that
// paints its own background (the widget itself, a list, a page's panel).
QColor backgroundBehind(const QWidget* w);

// Shows `w`'s text in `wanted`, or in the nearest shade of it that reads on
// its background at 4.5:1 (common::readableOn), and keeps it so when the
// palette changes while the program runs.
void setTextColour(QWidget* w, const QColor& wanted);

// Gives `w`'s text back the palette's own colour.
void clearTextColour(QWidget* w);

} // namespace app
