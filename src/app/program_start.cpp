#include "app/program_start.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "app/exit_status.h"
#include "app/headless_shell.h"
#include "app/status_report.h"
#include "common/clock.h"
#include "common/messages_pt.h"
#include "common/platform.h"

namespace monitor {
namespace {

bool HaveDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return true;
    }
    return false;
}

/** Whether the settings file is kept from this user (its folder or the file itself), as opposed
 *  to missing or readable. */
bool SettingsDenied(const std::filesystem::path& file) {
    std::FILE* f = platform::OpenFile(file, "rb");
    if (f != nullptr) {
        std::fclose(f);
        return false;
    }
    return errno == EACCES || errno == EPERM;
}

}  // namespace

int RunProgram(std::string_view name, int argc, char** argv, DesktopRunner desktop) {
    platform::PrepareConsoleText();
    const std::vector<std::string> args(argv + 1, argv + argc);
    const ProgramOptions options = ParseProgramOptions(args, platform::DefaultFolder());
    const bool withDesktop = desktop != nullptr;
    if (!options.error.empty()) {
        std::cerr << name << ": " << options.error << "\n\n" << UsageText(name, withDesktop);
        return kExitUsage;
    }
    if (options.help) {
        std::cout << UsageText(name, withDesktop);
        return 0;
    }
    if (options.version) {
        std::cout << name << " " << MONITOR_VERSION << "\n";
        return 0;
    }
    // It answers for a folder that is not there too (its settings are missing), in JSON if asked.
    // --status as text reads nothing else without the settings: the connection failures that would
    // follow only mislead. A monitor that runs keeps its connection alert with the reason.
    const std::filesystem::path settings = options.dir / "arquivo.ini";
    if (options.status && !options.json && SettingsDenied(settings)) {
        std::cerr << name << ": "
                  << messages::SettingsNotReadable(platform::PathText(settings),
                                                   platform::OwningGroup(options.dir))
                  << "\n";
        return kExitConfiguration;
    }
    if (options.status) {
        const SystemClock clock;
        return RunStatusCommand(options, clock, std::cout, std::cerr);
    }
    // The folder is the user's to make: a mistyped one must not quietly start a new store.
    std::error_code ec;
    if (!std::filesystem::is_directory(options.dir, ec)) {
        std::cerr << name << ": " << messages::NoSuchFolder(options.dir.string()) << "\n";
        return kExitUsage;
    }
    // One check needs no window: it runs, says what it did and ends, display or not.
    if (withDesktop && !options.headless && !options.once) {
        if (!HaveDisplay()) {
            std::cerr << name << ": " << messages::kNoDisplay << "\n";
            return kExitUsage;
        }
        return desktop(argc, argv, options);
    }
    return RunHeadless(options);
}

}  // namespace monitor
