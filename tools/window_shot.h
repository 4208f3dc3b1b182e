#pragma once
// The whole main window in the state of one first run, rendered offscreen.

#include <string>

#include "form1.h"

// Makes sure the application object is initialised, rendering offscreen unless the caller's
// environment names a platform in QT_QPA_PLATFORM. `program` is argv[0].
void initialise_offscreen_application(const char* program);

// Creates the main window on `start`, as veld creates it from its command line (its constructor
// performs the start-up and the one first run on that start), and renders it into `path` (PNG or
// BMP by extension). Returns false when the rendering could not be saved. The window is
// destroyed afterwards. A failing first run throws, as the constructor does.
bool render_window(const WindowStart& start, const std::string& path);

// The same window with the legend of its pictures below it, for a handout (legend.h).
TBitmap render_legend(const WindowStart& start);
