#include "window_shot.h"

#include <cstdlib>

#include "application.h"
#include "working_state.h"

void initialise_offscreen_application(const char* program) {
    if (Application->Initialized())
        return;
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (!platform || !*platform)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static char* argv[] = {const_cast<char*>(program), nullptr};
    Application->Initialize(1, argv);
}

bool render_window(const WindowStart& start, const std::string& path) {
    struct Cleanup {
        ~Cleanup() {
            Application->DestroyForms();
            Form1 = nullptr;
            release_working_state();
        }
    } cleanup;
    release_working_state();
    Application->CreateForm(Form1, start);
    Application->ProcessMessages();
    return Form1->SaveScreenshot(path);
}
