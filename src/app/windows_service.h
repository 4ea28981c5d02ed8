// The service program as a Windows service: registration with the service control manager and
// the run the manager starts.
#pragma once

#include <optional>

namespace monitor {

/** Handles the service program's Windows-only commands: --install-service [--dir DIR],
 *  --uninstall-service, and --service (the command line the manager starts). Returns the exit
 *  status, or nothing when the command line is none of these. */
std::optional<int> RunServiceCommand(int argc, char** argv);

}  // namespace monitor
