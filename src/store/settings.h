// Reading the database settings of arquivo.ini.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace monitor {

/** The database settings of arquivo.ini, read as text exactly as written. A missing file or
 *  an absent key gives the default; a key present with an empty value gives the empty text. */
struct DatabaseSettings {
    std::string host = "127.0.0.1";      // [bd] host
    std::string nome = "tarvelo";        // [bd] nome
    std::string login = "postgres";      // [dadosbanco] login
    std::string senha = "K72PARVINE38";  // [dadosbanco] senha
    std::string porta = "5432";          // [dadosbanco] porta
};

/** Reads the settings file; never fails (an unreadable file reads as missing). Section and key
 *  names match without regard to case, and the first occurrence of a key wins, as Windows
 *  reads INI files. */
DatabaseSettings ReadDatabaseSettings(const std::filesystem::path& iniFile);

/** What is wrong with the settings file, for the person who has to fix it. */
struct SettingsFileReport {
    /** The file is missing, cannot be opened or holds no setting at all among lines that
     *  cannot be read, so the defaults were used; empty when it was read. Trying again will not
     *  mend this. */
    std::string unusable;
    /** What was passed over while reading: the first line that is neither a section, a key and
     *  value nor a comment (quoted), and keys that are not read because they stand outside
     *  their section or in a section the monitor does not know. The values read may still be
     *  good, so these only help to explain a connection that fails. */
    std::vector<std::string> hints;
};

/** Looks at the settings file at `iniFile` as ReadDatabaseSettings reads it. */
SettingsFileReport CheckSettingsFile(const std::filesystem::path& iniFile);

/** The port as an integer; throws std::invalid_argument with a message naming the value when
 *  it is not a decimal integer (the empty text included) or not a TCP port (1 to 65535). */
int ParsePort(const std::string& porta);

/** `message`, libpq's words for a connection of `user` made with `settings` that failed, as a
 *  person can act on it: what to fix and where (the password, the server that does not answer,
 *  the database named in nome, ...), with libpq's own words on a line beneath. */
std::string ExplainConnectionError(const std::filesystem::path& iniFile,
                                   const DatabaseSettings& settings, const std::string& user,
                                   const std::string& message);

/** Why a connection made with the settings file failed: the lines beneath the connection
 *  alert's first line, which the status command prints too. */
struct ConnectionFailure {
    std::string reason;
    /** The file is missing or unreadable, or a value read from it is bad: someone has to mend
     *  the file before trying again helps. A server that refuses the user or lacks the
     *  database is not one: it may be being set up. */
    bool configurationError = false;
};

/** Explains `message`, the failure of a connection made with `settings` as read from
 *  `iniFile`: a bad port is named with its key, value and file instead of the conversion's
 *  words; a missing or unreadable file and what was passed over in it come before the failure's
 *  own text. */
ConnectionFailure DescribeConnectionFailure(const std::filesystem::path& iniFile,
                                            const DatabaseSettings& settings,
                                            const std::string& message);

}  // namespace monitor
