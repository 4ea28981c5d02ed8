// The exit statuses of both programs.
#pragma once

namespace monitor {

/** The programs' exit statuses; the service unit restarts on kExitFailure only, not on
 *  kExitUsage or kExitConfiguration (RestartPreventExitStatus). */
inline constexpr int kExitFailure = 1;  // a failed connection: worth trying again later
inline constexpr int kExitUsage = 2;    // the command line cannot be used
/** The settings file is missing, unreadable or holds a bad value: someone has to mend it
 *  first (EX_CONFIG of sysexits.h). */
inline constexpr int kExitConfiguration = 78;

}  // namespace monitor
