/*
 * Reads the arguments after the program name one by one into ProgramOptions, with the program's
 * folder as the default --dir. The first unknown option, or a --dir without a folder, stops the
 * parse with error set, and later arguments are not read. After the loop, an empty folder and
 * --json without --status are refused.
 */
#include "app/program_options.h"

#include "common/messages_pt.h"

namespace monitor {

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
            // With "--dir --once", the next argument starts with "--", so it is refused as a
            // folder.
            if (i + 1 == args.size() || args[i + 1].starts_with("--")) {
                o.error = messages::kDirNeedsFolder;
                return o;
            }
            o.dir = args[++i];
        } else if (a.starts_with("--dir=")) {
            // "--dir=" is six characters long; "--dir=" alone leaves an empty path, which the
            // check after the loop refuses.
            o.dir = a.substr(6);
        } else {
            o.error = messages::UnknownOption(a);
            return o;
        }
    }
    if (o.dir.empty()) o.error = messages::kDirNeedsFolder;
    // An earlier error is kept rather than replaced.
    if (o.json && !o.status && o.error.empty()) o.error = messages::kJsonNeedsStatus;
    return o;
}

std::string UsageText(std::string_view program, bool withDesktop) {
#ifdef _WIN32
    // On Windows, the program without windows is the one that can run as a service.
    const bool windowsService = !withDesktop;
#else
    const bool windowsService = false;
#endif
    return messages::UsageText(program, withDesktop, windowsService);
}

}  // namespace monitor
