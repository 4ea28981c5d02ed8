// Notices and unhandled errors for the headless run: text on standard error.
#pragma once

#include <ostream>
#include <string>

#include "app/unhandled_errors.h"
#include "common/cp1252.h"
#include "common/platform.h"
#include "notices/notices.h"

namespace monitor {

/** journald's priority prefixes for a line on standard error. */
enum class JournalPriority { Error = 3, Warning = 4, Info = 6 };

namespace detail {
// The "<N>" prefix (when `prefixed`), then the text with each line break (CR, LF or CR LF) made
// `lineBreak` and any byte that is not UTF-8 (a server message in another encoding) replaced.
inline std::string WithPriority(JournalPriority priority, const std::string& text,
                                const std::string& lineBreak, bool prefixed) {
    const std::string valid = SanitizeUtf8(text);
    std::string out =
        prefixed ? "<" + std::to_string(static_cast<int>(priority)) + ">" : std::string();
    for (std::size_t i = 0; i < valid.size(); ++i) {
        if (valid[i] == '\r' || valid[i] == '\n') {
            if (valid[i] == '\r' && i + 1 < valid.size() && valid[i + 1] == '\n') ++i;
            out += lineBreak;
        } else {
            out += valid[i];
        }
    }
    return out;
}
}  // namespace detail

/** Whether the lines on standard error carry journald's "<N>" prefix: on Linux they do when it
 *  goes to the journal, a pipe or a file, and not when a person reads it at a terminal; on
 *  Windows only in the service, whose event log takes them for each entry's type. */
inline bool JournalPrefixes() {
    static const bool prefixed = platform::StandardErrorTakesPriorities();
    return prefixed;
}

/** One journal line: the "<N>" prefix and the text with its line breaks turned into " | ", so
 *  that a multi-line message stays one entry at its level. */
inline std::string JournalLine(JournalPriority priority, const std::string& text,
                               bool prefixed = JournalPrefixes()) {
    return detail::WithPriority(priority, text, " | ", prefixed);
}

/** The text's lines, each with the "<N>" prefix: a message whose lines a person reads one
 *  beneath the other, every one of them kept at its level. */
inline std::string JournalLines(JournalPriority priority, const std::string& text,
                                bool prefixed = JournalPrefixes()) {
    const std::string prefix =
        prefixed ? "<" + std::to_string(static_cast<int>(priority)) + ">" : std::string();
    return detail::WithPriority(priority, text, "\n" + prefix, prefixed);
}

/** Notices for the headless service: an alert goes to standard error at warning level, its
 *  first line as it is and the reason beneath it; there is no progress window to show. Alerts
 *  answer "not confirmed". */
class StderrNotices final : public Notices {
  public:
    explicit StderrNotices(std::ostream& out) : out_(out) {}

    bool ExibeAlerta(const std::string& text, TTipoAlerta, const std::string&,
                     const std::string&) override {
        out_ << JournalLines(JournalPriority::Warning, text) << std::endl;
        return false;
    }
    void ExibeCarregando(bool) override {}
    void MensagemCarregando(const std::string&) override {}

  private:
    std::ostream& out_;
};

/** The headless default error handler: the message, captioned with the application title, on
 *  standard error. */
class StderrUnhandledErrors final : public UnhandledErrors {
  public:
    explicit StderrUnhandledErrors(std::ostream& out) : out_(out) {}

    void ShowUnhandled(const std::string& message) override {
        out_ << JournalLine(JournalPriority::Error, std::string(kApplicationTitle) + ": " + message)
             << std::endl;
    }

  private:
    std::ostream& out_;
};

}  // namespace monitor
