#pragma once
// Internal to the toolkit's sources: pictures between the toolkit's kinds and the engine's
// images, converted as picture files are read and written (picture_io.cpp).

#include <QImage>

#include "fit.h"
#include "graphics.h"

// The image's samples at 16 bits, alpha dropped: grey stays one channel, colour becomes three;
// 8-bit samples widened (v * 257).
WidePicture wide_picture_of(const QImage& image);
// The image in 24 bits, alpha dropped; 16-bit samples rounded once to 8 bits.
TBitmap bitmap_of(const QImage& image);
// The bitmap as an image: 24-bit pictures as RGB, 8-bit ones indexed with their palette.
QImage image_of(const TBitmap& bitmap);
// A 16-bit picture as an image of the same depth: grey as 16-bit grey, colour as RGBA64.
QImage image_of(const WidePicture& picture);
