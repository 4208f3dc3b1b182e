#pragma once
// The window's pictures explained on paper: the window picture with a legend below it, for a
// handout. The legend shows the band rings drawn over a copy of the spectrum with their radii in
// cycles per picture, the three colour scales of the spectrum picture, and what the red curve
// plots, with its axes.

#include "engine.h"
#include "graphics.h"

// window: the rendered main window; spectrum: the spectrum picture it shows (Image2); profile:
// the radial profile that picture's curve plots. Needs the application object (text is drawn
// by the windowing engine).
TBitmap legend_sheet(const TBitmap& window, const TBitmap& spectrum,
                     const double (&profile)[radial_bins]);
