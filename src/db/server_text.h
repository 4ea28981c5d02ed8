// How text crosses between the monitor (UTF-8) and a database in its own encoding.
#pragma once

#include <string>
#include <string_view>

namespace monitor::db {

/** The conversion a session applies to what it sends and receives, chosen from the server's
 *  encoding. The monitor's text is UTF-8; what goes to the database is fitted to what the
 *  database can hold ('?' for a character it lacks), so a write never fails on a character.
 *
 *  SQL_ASCII databases hold the point-of-sale's Windows-1252 bytes unchecked: the session asks
 *  for no conversion and the bytes are read and written as Windows-1252. WIN1252 and LATIN1
 *  are read and written the same way through their own code pages, so a byte the server would
 *  refuse to convert (WIN1252's five undefined ones) still reads. UTF8 passes as it is. Any
 *  other encoding is converted by the server; should it lack a character of what is sent, the
 *  statement is sent again with its text fitted to ASCII (FitsOnRetry). */
class ServerText {
  public:
    /** UTF-8 on both sides. */
    ServerText() = default;
    /** For the encoding the server reports as server_encoding. */
    static ServerText For(std::string_view serverEncoding);

    /** The client_encoding a session asks for. */
    const char* ClientEncoding() const noexcept;
    /** The monitor's text (UTF-8, possibly invalid) in the session's encoding. */
    std::string ToServer(std::string_view utf8) const;
    /** Text received in the session's encoding, as UTF-8. */
    std::string FromServer(std::string_view bytes) const;
    /** The server converts and may lack a character: a statement it refused for that is sent
     *  again through FitToAscii. */
    bool FitsOnRetry() const noexcept { return kind_ == Kind::Converted; }

  private:
    enum class Kind { Utf8, Cp1252Bytes, Latin1Bytes, Converted };
    explicit ServerText(Kind kind, const char* clientEncoding) noexcept
        : kind_(kind), clientEncoding_(clientEncoding) {}

    Kind kind_ = Kind::Utf8;
    const char* clientEncoding_ = "UTF8";
};

/** UTF-8 text with every character beyond ASCII (and every invalid byte) as '?'. */
std::string FitToAscii(std::string_view utf8);

}  // namespace monitor::db
