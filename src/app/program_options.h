// The command line of both programs.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace monitor {

/** The command line of both programs (--headless changes nothing in the service program). */
struct ProgramOptions {
    bool headless = false;
    bool once = false;
    bool help = false;
    bool version = false;
    /** --status: report the store's state and exit; --json prints it as one JSON object. */
    bool status = false;
    bool json = false;
    /** Where arquivo.ini, the error log and the "LOG" folder live; the program's folder unless
     *  --dir names another. */
    std::filesystem::path dir;
    std::string error;  // non-empty when the command line could not be read
};

ProgramOptions ParseProgramOptions(const std::vector<std::string>& args,
                                   const std::filesystem::path& programDir);

/** The usage text printed by --help; `withDesktop` for the program that also has windows. */
std::string UsageText(std::string_view program, bool withDesktop);

}  // namespace monitor
