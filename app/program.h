#pragma once
// Program entry of the window: read the command line, check that there is a display, initialise
// the application object, create Form1 on the start asked for, run the event loop. Returns 0
// once the window has been closed, 1 if it could not be started, 2 for a bad command line or a
// picture that cannot be read, 3 for a setting whose first run finds nothing to normalise; a
// display lost while the window is open ends the program with status 1.

#include <string>
#include <vector>

#include "application.h"
#include "form1.h"
#include "render_options.h"

// The one line on standard error for a display that cannot be opened (with the way to run
// without one) or that was lost; `program` is the name the program was started by.
void report_display_trouble(const DisplayTrouble& trouble, const char* program);

// veld's own arguments (the windowing engine's taken out): veld-render's source and slider
// options, read by its parser (render_options.h), or one picture file alone, which stands for
// --input FILE --fit. Throws UsageError.
SourceOptions parse_veld_arguments(const std::vector<std::string>& args);

// The window's start for the options: the sample, or the picture as read_source_picture reads
// it (none of the radio buttons checked), and the sliders. Throws the toolkit's Exception, whose
// message names the file and the reason.
WindowStart window_start_of(const SourceOptions& options);

// The text of veld --help.
std::string veld_usage_text();

int run_veld(int argc, char** argv);
