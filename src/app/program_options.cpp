#include "app/program_options.h"

#include "common/platform.h"

namespace monitor {
namespace {

std::string ServiceUsage([[maybe_unused]] bool withDesktop) {
#ifdef _WIN32
    if (!withDesktop) {
        return "\nAs a Windows service (from a command prompt run as administrator):\n"
               "  --install-service [--dir DIR]  register it to start with Windows\n"
               "  --uninstall-service            stop and remove it\n";
    }
#endif
    return {};
}

}  // namespace

ProgramOptions ParseProgramOptions(const std::vector<std::string>& args,
                                   const std::filesystem::path& programDir) {
    ProgramOptions o;
    o.dir = programDir;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--headless") {
            o.headless = true;
        } else if (a == "--once") {
            o.once = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--status") {
            o.status = true;
        } else if (a == "--json") {
            o.json = true;
        } else if (a == "--dir") {
            if (i + 1 == args.size() || args[i + 1].starts_with("--")) {
                o.error = "--dir needs a folder: --dir DIR";
                return o;
            }
            o.dir = args[++i];
        } else if (a.starts_with("--dir=")) {
            o.dir = a.substr(6);
        } else {
            o.error = "unknown option '" + a + "'";
            return o;
        }
    }
    if (o.dir.empty()) o.error = "--dir needs a folder: --dir DIR";
    if (o.json && !o.status && o.error.empty()) o.error = "--json goes with --status";
    return o;
}

std::string UsageText(std::string_view program, bool withDesktop) {
    std::string text = "Usage: " + std::string(program) + (withDesktop ? " [--headless]" : "") +
                       " [--once] [--dir DIR]\n"
                       "Keeps the store's Tarvelo database in step with Scanntech.\n\n";
    if (withDesktop) {
        text += "  --headless   run as a service without windows; alerts go to standard error\n";
    }
    return text +
           "  --once       connect, run one check of the schedule at once without windows,\n"
           "               and exit\n"
           "  --status     print the store's state and exit: 0 healthy, 1 no database,\n"
           "               2 degraded (Scanntech failing, errors since the last success or\n"
           "               an error log that cannot be read)\n"
           "  --json       with --status, print it as one JSON object\n"
           "  --dir DIR    folder of arquivo.ini, the error log and the LOG folder\n"
#ifdef _WIN32
           "               (default: the folder the installer named, else the program's)\n"
#else
           "               (default: the program's own folder)\n"
#endif
           "  --help       show this text\n"
           "  --version    show the version\n" +
           ServiceUsage(withDesktop);
}

std::filesystem::path ExecutableDir() {
    const std::filesystem::path exe = platform::ExecutablePath();
    return exe.empty() ? std::filesystem::current_path() : exe.parent_path();
}

std::filesystem::path DefaultDir() {
    const std::filesystem::path installed = platform::InstalledSettingsDir();
    return installed.empty() ? ExecutableDir() : installed;
}

}  // namespace monitor
