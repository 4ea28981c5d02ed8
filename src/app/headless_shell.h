// The monitor without windows: connect, then run the monitoring cycle on a plain loop.
#pragma once

#include "app/program_options.h"

namespace monitor {

/** Runs the monitor without windows: connects, ticks at once and then once a minute until
 *  SIGTERM or SIGINT (or once, with --once). Returns the process exit status. */
int RunHeadless(const ProgramOptions& options);

}  // namespace monitor
