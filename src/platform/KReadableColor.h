#pragma once
// Accent colours that stay readable on any colour scheme. The windows mark
// a few texts in a colour of their own (a grid's key column title in blue,
// the error dialog's text in red); a fixed colour that reads on a light
// scheme can vanish on a dark one, so the colour is taken as a wish and
// made lighter or darker, keeping its hue, until it stands out from the
// background it is drawn on.

#include <QColor>
#include <QPalette>

// The contrast ratio of two colours as WCAG defines it: from 1 (the same
// luminance) to 21 (black on white).
double KContrastRatio(const QColor &aOne, const QColor &aOther);

// aWanted when it reads on aBackground with at least aMinimum contrast;
// otherwise the nearest lighter (on a dark background) or darker (on a light
// one) colour of the same hue that does; black or white as a last resort.
QColor KReadableColor(const QColor &aWanted, const QColor &aBackground, double aMinimum = 4.5);

// KReadableColor against the palette's aBackground role (active group).
QColor KAccentColor(const QPalette &aPalette, const QColor &aWanted, QPalette::ColorRole aBackground);

class QWidget;

// Draws aWidget's text (QPalette::WindowText) in KAccentColor of aWanted
// against its window colour: a status line in red, a link in blue.
void KSetAccentTextColor(QWidget *aWidget, const QColor &aWanted);
