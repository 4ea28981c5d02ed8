// The text error log (GravaLogErro) and its failures.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "common/clock.h"
#include "notices/notices.h"

namespace monitor {

/** Raised when the error log cannot be created, opened or written. */
class LogWriteError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

/** The text log of caught failures beside the program: `<program>.log` and the empty folder
 *  "LOG". Entries are eight lines in Windows-1252 with CR LF line ends, appended; the file is
 *  open only while one entry is written. An entry that would take the file past its size limit
 *  first moves it aside to `<program>.log.1` (replacing the one there) and starts a new one, so
 *  a service that fails at every tick for months keeps at most twice the limit on disk. */
class ErrorLog {
  public:
    /** 5 MB: years of the odd failure, and still some weeks of one at every tick. */
    static constexpr std::uintmax_t kDefaultSizeLimit = 5 * 1024 * 1024;

    ErrorLog(std::filesystem::path programDir, std::string programName, const Clock& clock,
             Notices& notices, std::uintmax_t sizeLimit = kDefaultSizeLimit);

    /** Appends one entry; with `show` the message is then shown in an alert. Throws
     *  LogWriteError (and shows nothing) when the file cannot be written. */
    void GravaLogErro(const std::string& module, const std::string& table,
                      const std::string& routine, const std::string& message, bool show);

    /** Told of every entry before it goes into the file, and so also of one that the file
     *  cannot take (the headless programs copy it to standard error, where the journal keeps
     *  it). */
    void SetMirror(
        std::function<void(const std::string& routine, const std::string& message)> mirror) {
        mirror_ = std::move(mirror);
    }

    std::filesystem::path LogFile() const;
    /** The file as it was when it last reached its size limit. */
    std::filesystem::path PreviousLogFile() const;
    std::filesystem::path LogFolder() const { return programDir_ / "LOG"; }

    /** "dd/mm/yyyy hh:nn:ss", the date and time form of the entries. */
    static std::string FormatStamp(TDateTime when);

  private:
    /** Moves a file that `entryBytes` more would take past the limit aside. */
    void MakeRoomFor(std::uintmax_t entryBytes) const;

    std::filesystem::path programDir_;
    std::string programName_;
    const Clock& clock_;
    Notices& notices_;
    std::uintmax_t sizeLimit_;
    std::function<void(const std::string&, const std::string&)> mirror_;
};

}  // namespace monitor
