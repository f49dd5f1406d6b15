// Pictures compared as the eye sees them: the same but for the noise of smoothing.
#pragma once

#include <QColor>
#include <QImage>
#include <QPoint>

// Whether two colours are the same but for smoothing noise.
inline bool closeTo(const QColor& want, const QColor& got)
{
    return qAbs(want.red() - got.red()) <= 8 && qAbs(want.green() - got.green()) <= 8 &&
           qAbs(want.blue() - got.blue()) <= 8;
}

// Pixels of the region of got at at that differ from want, where want is opaque.
inline int differingPixels(const QImage& want, const QImage& got, QPoint at)
{
    int differing = 0;
    for (int y = 0; y < want.height(); ++y) {
        for (int x = 0; x < want.width(); ++x) {
            const QColor wanted = want.pixelColor(x, y);
            if (wanted.alpha() == 255 && !closeTo(wanted, got.pixelColor(at.x() + x, at.y() + y)))
                ++differing;
        }
    }
    return differing;
}
