#include "program.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "application.h"
#include "form1.h"
#include "veld_version.h"

void report_display_trouble(const DisplayTrouble& trouble, const char* program) {
    if (trouble.kind == DisplayTrouble::Kind::Lost) {
        std::fprintf(stderr, "veld: lost the display %s (%s)\n", trouble.display.c_str(),
                     trouble.reason.c_str());
        return;
    }
    const std::string what =
        trouble.display.empty()
            ? "no display found (DISPLAY is not set)"
            : "cannot open the display " + trouble.display + " (" + trouble.reason + ")";
    std::fprintf(stderr, "veld: %s; to run it without one, use Xvfb: xvfb-run -a %s\n",
                 what.c_str(), program);
}

int run_veld(int argc, char** argv) {
    // --version alone is answered before anything starts, without a display.
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        errno = 0;
        if (std::printf("veld %s\n", VELD_VERSION) >= 0 && std::fflush(stdout) == 0 &&
            std::fclose(stdout) == 0)
            return 0;
        std::fprintf(stderr, "veld: standard output: cannot write: %s\n",
                     std::strerror(errno ? errno : EIO));
        return 2;
    }
    const char* program = argc > 0 ? argv[0] : "veld";
    if (const auto trouble = check_display(argc, argv)) {
        report_display_trouble(*trouble, program);
        return 1;
    }
    Application->OnDisplayTrouble = [program](const DisplayTrouble& trouble) {
        report_display_trouble(trouble, program);
    };
    try {
        Application->Initialize(argc, argv);
        Application->CreateForm(Form1);
        Application->Run();
    } catch (const std::exception& e) {
        // A window that could not be built is never shown, and a failed start is no success.
        Application->ShowException(e);
        return 1;
    }
    return 0;
}
