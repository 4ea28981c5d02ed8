// Program start shared by both programs: the command line, --help and --version, then the
// headless run or, in the desktop program, the desktop.
#pragma once

#include <string_view>

#include "app/program_options.h"

namespace monitor {

/** Runs the desktop shell; the desktop program passes its own, the service program none. */
using DesktopRunner = int (*)(int argc, char** argv, const ProgramOptions& options);

/** Reads the command line of the program `name` and runs it. Without a desktop runner the
 *  program is headless whatever the command line says. Returns the process exit status. */
int RunProgram(std::string_view name, int argc, char** argv, DesktopRunner desktop);

}  // namespace monitor
