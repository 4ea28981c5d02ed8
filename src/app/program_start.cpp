#include "app/program_start.h"

#include <iostream>
#include <string>
#include <vector>

#include "app/headless_shell.h"
#include "app/status_report.h"
#include "common/clock.h"

namespace monitor {

int RunProgram(std::string_view name, int argc, char** argv, DesktopRunner desktop) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const ProgramOptions options = ParseProgramOptions(args, ExecutableDir());
    const bool withDesktop = desktop != nullptr;
    if (!options.error.empty()) {
        std::cerr << name << ": " << options.error << "\n\n" << UsageText(name, withDesktop);
        return 2;
    }
    if (options.help) {
        std::cout << UsageText(name, withDesktop);
        return 0;
    }
    if (options.version) {
        std::cout << name << " " << MONITOR_VERSION << "\n";
        return 0;
    }
    if (options.status) {
        const SystemClock clock;
        return RunStatusCommand(options, clock, std::cout, std::cerr);
    }
    if (withDesktop && !options.headless) return desktop(argc, argv, options);
    return RunHeadless(options);
}

}  // namespace monitor
