/*
 * Measures the contrast of two colours from their luminance and shifts a colour's HSL lightness
 * until it stands out enough. KSetAccentTextColor asks KAccentColor, which hands the palette's
 * background to KReadableColor.
 */
#include "platform/KReadableColor.h"

#include <algorithm>
#include <cmath>

#include <QWidget>

namespace {

// Turns an sRGB channel from 0 to 1 into linear light, as luminance needs: 0.5 becomes about
// 0.214.
double Channel(double aValue)
{
    return aValue <= 0.04045 ? aValue / 12.92 : std::pow((aValue + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor &aColor)
{
    const QColor rgb = aColor.toRgb();
    return 0.2126 * Channel(rgb.redF()) + 0.7152 * Channel(rgb.greenF()) + 0.0722 * Channel(rgb.blueF());
}

} // namespace

double KContrastRatio(const QColor &aOne, const QColor &aOther)
{
    const double one = Luminance(aOne);
    const double other = Luminance(aOther);
    // The 0.05 keeps the divisor above zero: black on white is 1.05 / 0.05 = 21.
    return (std::max(one, other) + 0.05) / (std::min(one, other) + 0.05);
}

QColor KReadableColor(const QColor &aWanted, const QColor &aBackground, double aMinimum)
{
    if (!aWanted.isValid() || !aBackground.isValid() || KContrastRatio(aWanted, aBackground) >= aMinimum)
        return aWanted;
    // Away from the background's side: lighter on a dark one, darker on a
    // light one, in small steps of lightness so the hue stays recognisable.
    const bool lighten = Luminance(aBackground) < 0.18;
    const QColor hsl = aWanted.toHsl();
    const float hue = hsl.hslHueF();
    const float saturation = hsl.hslSaturationF();
    float lightness = hsl.lightnessF();
    for (int step = 0; step < 50; ++step) {
        lightness = std::clamp(lightness + (lighten ? 0.02f : -0.02f), 0.0f, 1.0f);
        const QColor candidate = QColor::fromHslF(hue, saturation, lightness).toRgb();
        if (KContrastRatio(candidate, aBackground) >= aMinimum)
            return candidate;
        if (lightness <= 0.0f || lightness >= 1.0f)
            break;
    }
    // The better of black and white reaches at least about 4.58 on any background, so the default
    // minimum of 4.5 is met here; a higher one may not be.
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    return KContrastRatio(black, aBackground) >= KContrastRatio(white, aBackground) ? black : white;
}

QColor KAccentColor(const QPalette &aPalette, const QColor &aWanted, QPalette::ColorRole aBackground)
{
    return KReadableColor(aWanted, aPalette.color(QPalette::Active, aBackground));
}

void KSetAccentTextColor(QWidget *aWidget, const QColor &aWanted)
{
    QPalette palette = aWidget->palette();
    // Starts from aWanted, not from the colour set last, so repeated calls do not drift.
    palette.setColor(QPalette::WindowText, KAccentColor(palette, aWanted, QPalette::Window));
    aWidget->setPalette(palette);
}
