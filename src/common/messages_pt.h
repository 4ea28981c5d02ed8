// Every text a person reads at run time (windows, tray, alerts and their reasons, the activity
// window, the service's lines, --status and --help), in Brazilian Portuguese, in one place.
#pragma once

#include <string>
#include <string_view>

/** Code that shows a text names it here and never spells it. Texts that the monitor's own
 *  routines define (the alerts' first lines, the error log's layout) stay where those routines
 *  are, exactly as written. Each section belongs to one part of the program; keep new texts in
 *  their section. */
namespace monitor::messages {

// --- Main window, tray icon and its states -----------------------------------------------------

// --- Alerts: the reasons beneath them, what to fix ---------------------------------------------

// --- Scanntech requests and sale uploads: failure reasons ---------------------------------------

// --- Activity window ----------------------------------------------------------------------------

// --- Service lines, --status, --once and --help -------------------------------------------------

/** The settings file is there but this user may not read it (the service's folder is open to
 *  root and to the folder's group only): who may, and how to join them. `group` is the folder's
 *  group; empty or root, there is no group to join. */
inline std::string SettingsNotReadable(std::string_view file, std::string_view group) {
    std::string text = "sem permissão para ler " + std::string(file) + ". ";
    if (group.empty() || group == "root") return text + "Rode com sudo (como administrador).";
    return text + "Rode com sudo, ou entre no grupo " + std::string(group) +
           " (sudo adduser $USER " + std::string(group) + ") e abra uma nova sessão.";
}

}  // namespace monitor::messages
