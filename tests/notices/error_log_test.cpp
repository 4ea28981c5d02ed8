/*
 * Checks the error log file against fixed expected text: each entry is a block framed by a 70-dash
 * rule, with CRLF line ends and Windows-1252 bytes. The fixture pins the clock so that the
 * timestamp and the picture file name inside each entry are known, and it records alerts instead
 * of showing them. The tests also cover the alert shown after writing, a mirror callback that
 * receives each entry even when the file write fails, and a size limit that moves a full file
 * aside.
 */
#include "notices/error_log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/cp1252.h"
#include "support/fake_clock.h"
#include "support/recording_notices.h"
#include "support/temp_dir.h"

namespace monitor {
namespace {

using testing::FakeClock;
using testing::ReadFile;
using testing::RecordingNotices;
using testing::TempDir;

// Builds one expected entry as the log writes it. Tabela is left empty. The Foto path joins the
// log directory with the platform separator, then uses a backslash before the module name and the
// clock's timestamp.
std::string Entry(const std::string& dir, const std::string& modulo, const std::string& funcao,
                  const std::string& erro) {
    const std::string rule(70, '-');
    return rule + "\r\n" +
           "Data / Hora : 09/12/2023 14:33:05\r\n"
           "Modulo      : " +
           modulo +
           "\r\n"
           "Tabela      : \r\n"
           "Fun\xe7\xe3o      : " +
           funcao +
           "\r\n"
           "Foto        : " +
           dir + static_cast<char>(std::filesystem::path::preferred_separator) + "LOG\\" + modulo +
           "_09-12-2023_14-33-05.bmp\r\n"
           "Erro        : " +
           erro + "\r\n" + rule + "\r\n";
}

class ErrorLogFile : public ::testing::Test {
  protected:
    TempDir dir;
    FakeClock clock{EncodeDateTime(2023, 12, 9, 14, 33, 5)};
    RecordingNotices notices;
    // The log lives in the temp directory as the given name plus .log, which the tests read
    // directly.
    ErrorLog log{dir.Path(), "scanntech-monitor", clock, notices};
};

TEST_F(ErrorLogFile, WritesWholeEntriesInWindows1252WithCrLf) {
    // The final false means no alert is shown.
    log.GravaLogErro("", "", "ConectarBanco", "falhou a conexão", false);
    // The LF inside the message must become CRLF in the file, like every other line end.
    log.GravaLogErro("ConexaoBanco", "", "AtivarDB", "linha 1\nlinha 2", false);

    EXPECT_EQ(ReadFile(dir / "scanntech-monitor.log"),
              Entry(dir.Path().string(), "", "ConectarBanco", "falhou a conex\xe3o") +
                  Entry(dir.Path().string(), "ConexaoBanco", "AtivarDB", "linha 1\r\nlinha 2"));
    // The LOG folder is created even though no picture is stored in it.
    EXPECT_TRUE(std::filesystem::is_directory(dir / "LOG"));
    EXPECT_TRUE(std::filesystem::is_empty(dir / "LOG"));
    EXPECT_TRUE(notices.alerts.empty());
}

TEST_F(ErrorLogFile, CharactersOutsideTheCodePageBecomeQuestionMarks) {
    // One character of this message has a Windows-1252 byte and is written as that byte; the other
    // has none and becomes a single '?'.
    log.GravaLogErro("", "", "EnviaVendasNaoEnviado", "caixa \xe2\x82\xac 5 \xe6\x97\xa5 ok",
                     false);
    const std::string text = ReadFile(dir / "scanntech-monitor.log");
    EXPECT_NE(text.find("Erro        : caixa \x80 5 ? ok\r\n"), std::string::npos);
}

TEST_F(ErrorLogFile, ShowsTheMessageAfterWritingWhenAsked) {
    log.GravaLogErro("", "", "EnviaVendasNaoEnviado", "sem rede", true);
    ASSERT_EQ(notices.alerts.size(), 1u);
    EXPECT_EQ(notices.alerts[0].text, "sem rede");
    EXPECT_EQ(notices.alerts[0].kind, TTipoAlerta::TAPressioneESC);
    EXPECT_NE(ReadFile(dir / "scanntech-monitor.log").find("sem rede"), std::string::npos);
}

// The journal's copy comes first, so that a log the file system refuses is not lost with it.
TEST_F(ErrorLogFile, AnUnwritableLogRaisesAndShowsNothingButReachesTheMirror) {
    std::vector<std::string> mirrored;
    const auto mirror = [&mirrored](const std::string& funcao, const std::string& erro) {
        mirrored.push_back(funcao + ": " + erro);
    };
    // A directory standing where the log file should be makes opening the file fail.
    std::filesystem::create_directory(dir /
                                      "scanntech-monitor.log");  // a folder in the file's place
    log.SetMirror(mirror);
    // The true flag asks for an alert, yet none is shown, because the write failed first.
    EXPECT_THROW(log.GravaLogErro("", "", "ConsultaPromocoes", "x", true), LogWriteError);
    EXPECT_TRUE(notices.alerts.empty());

    TempDir other;
    // A plain file named LOG blocks creating the picture folder, and that also fails the write.
    testing::WriteFile(other / "LOG", "a file where the folder should be");
    ErrorLog blocked(other.Path(), "scanntech-monitor", clock, notices);
    blocked.SetMirror(mirror);
    EXPECT_THROW(blocked.GravaLogErro("", "", "EnviaVendasNaoEnviado", "y", false), LogWriteError);
    EXPECT_EQ(mirrored,
              (std::vector<std::string>{"ConsultaPromocoes: x", "EnviaVendasNaoEnviado: y"}));
}

// A service that fails at every tick for months: the file is moved aside whole, entry by entry,
// before an entry would take it past its limit, and only the one before it is kept.
TEST_F(ErrorLogFile, KeepsTheFileWithinItsLimitAndThePreviousOneBeside) {
    // Every message used here ends in two digits, so every entry has the same size as this one.
    const std::string one = Entry(dir.Path().string(), "", "ConsultaPromocoes", "sem rede 00");
    // The limit is room for three entries plus 10 bytes, which is less than a fourth entry needs.
    const std::uintmax_t limit = 3 * one.size() + 10;
    ErrorLog bounded(dir.Path(), "scanntech-monitor", clock, notices, limit);
    for (int i = 0; i < 10; ++i) {
        const std::string n = std::to_string(10 + i);
        bounded.GravaLogErro("", "", "ConsultaPromocoes", "sem rede " + n, false);
        // The file must stay within the limit after every single write, not only at the end.
        EXPECT_LE(std::filesystem::file_size(bounded.LogFile()), limit) << "after entry " << n;
    }
    EXPECT_EQ(bounded.PreviousLogFile(), dir / "scanntech-monitor.log.1");
    const auto entries = [&](int from, int to) {
        std::string text;
        for (int i = from; i <= to; ++i)
            text += Entry(dir.Path().string(), "", "ConsultaPromocoes",
                          "sem rede " + std::to_string(i));
        return text;
    };
    // Three entries fit: 10-12, 13-15, 16-18, then 19 alone.
    EXPECT_EQ(ReadFile(dir / "scanntech-monitor.log"), entries(19, 19));
    EXPECT_EQ(ReadFile(dir / "scanntech-monitor.log.1"), entries(16, 18));
    std::size_t files = 0;
    // Counts every directory entry, to show that no older moved-aside file remains.
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.Path())) ++files;
    EXPECT_EQ(files, 3u);  // the log, the previous one and LOG

    // The default limit is 5 MiB, that is 5,242,880 bytes.
    EXPECT_EQ(ErrorLog::kDefaultSizeLimit, 5u * 1024 * 1024);
}

}  // namespace
}  // namespace monitor
