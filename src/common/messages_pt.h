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

// --- Scanntech requests and sale uploads: failure reasons ---------------------------------------

/** Why a request got no answer, in the status line after "Scanntech não respondeu". */
inline constexpr std::string_view kNoAnswerRefused = "conexão recusada";
inline constexpr std::string_view kNoAnswerReset = "conexão interrompida";
inline constexpr std::string_view kNoAnswerTimedOut = "tempo esgotado";
inline constexpr std::string_view kNoAnswerTls = "certificado ou TLS recusado";
inline constexpr std::string_view kNoAnswerNameNotFound = "endereço não encontrado";
inline constexpr std::string_view kNoAnswerTooManyRedirects = "redirecionamentos demais";
inline constexpr std::string_view kNoAnswerProxy = "o proxy falhou ou recusou";
/** A check whose request the service sent elsewhere, not followed. */
inline constexpr std::string_view kRedirectRefused =
    "Scanntech redirecionou para outro endereço; veja o log de erros.";

// --- Activity window ----------------------------------------------------------------------------

// --- Service lines, --status, --once and --help -------------------------------------------------

}  // namespace monitor::messages
