/*
 * Renders the main window offscreen: initialisation selects the offscreen platform once, and each
 * render builds a fresh window, lets it paint, then saves a screenshot or a legend sheet before
 * tearing the window down.
 */
#include "window_shot.h"

#include <cstdlib>

#include "application.h"
#include "form1.h"
#include "legend.h"
#include "working_state.h"

void initialise_offscreen_application(const char* program) {
    if (Application->Initialized())
        return;
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    // An empty QT_QPA_PLATFORM counts as unset, so it also becomes offscreen.
    if (!platform || !*platform)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static char* argv[] = {const_cast<char*>(program), nullptr};
    Application->Initialize(1, argv);
}

namespace {

// Creates the main window on `start`, lets it paint, and hands it to `use`; the window is
// destroyed afterwards, whatever happens.
template <class Use>
auto with_window(const WindowStart& start, Use use) {
    // Its destructor also runs when CreateForm or `use` throws.
    struct Cleanup {
        ~Cleanup() {
            Application->DestroyForms();
            Form1 = nullptr;
            release_working_state();
        }
    } cleanup;
    // Clears any working state left over before the new window starts.
    release_working_state();
    Application->CreateForm(Form1, start);
    Application->ProcessMessages();
    return use(*Form1);
}

}  // namespace

bool render_window(const WindowStart& start, const std::string& path) {
    return with_window(start, [&](TForm1& form) { return form.SaveScreenshot(path); });
}

TBitmap render_legend(const WindowStart& start) {
    return with_window(start, [](TForm1& form) {
        return legend_sheet(form.Screenshot(), *form.Image2->Picture()->Bitmap(), radial_profile);
    });
}
