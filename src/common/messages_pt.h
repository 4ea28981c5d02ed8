// Every text a person reads at run time (windows, tray, alerts and their reasons, the activity
// window, the service's lines, --status and --help), in Brazilian Portuguese, in one place.
#pragma once

#include <string_view>

/** Code that shows a text names it here and never spells it. Texts that the monitor's own
 *  routines define (the alerts' first lines, the error log's layout) stay where those routines
 *  are, exactly as written. Each section belongs to one part of the program; keep new texts in
 *  their section. */
namespace monitor::messages {

// --- Main window, tray icon and its states -----------------------------------------------------

// --- Alerts: the reasons beneath them, what to fix ---------------------------------------------

/** The stored minutes between promotion checks out of range; "{valor}" is the stored value. */
inline constexpr std::string_view kCheckIntervalNegative =
    "minutosentreconsultapromocao em config_scanntech vale {valor}, um número negativo de "
    "minutos: a consulta de promoções é feita a cada minuto, como com 0, até o valor ser "
    "corrigido (o padrão é 30).";
inline constexpr std::string_view kCheckIntervalTooLong =
    "minutosentreconsultapromocao em config_scanntech vale {valor} minutos, mais de 31 dias: a "
    "próxima consulta de promoções fica para daqui a 31 dias (44640 minutos), até o valor ser "
    "corrigido (o padrão é 30).";

// --- Scanntech requests and sale uploads: failure reasons ---------------------------------------

// --- Activity window ----------------------------------------------------------------------------

// --- Service lines, --status, --once and --help -------------------------------------------------

}  // namespace monitor::messages
