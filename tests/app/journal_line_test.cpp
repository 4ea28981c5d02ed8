// Lines on standard error as journald files them, and as a person at a terminal reads them.
#include <gtest/gtest.h>

#include <string>

#include "app/stderr_notices.h"

namespace monitor {
namespace {

TEST(JournalLine, PrefixesLineBreaksAndBytesThatAreNotUtf8) {
    struct Case {
        const char* name;
        bool lines;  // JournalLines (one prefixed line per line) instead of JournalLine
        bool prefixed;
        JournalPriority priority;
        std::string text;
        std::string written;
    } cases[] = {
        {"one line", false, true, JournalPriority::Error, "ConectarBanco: falhou",
         "<3>ConectarBanco: falhou"},
        {"line breaks of every kind joined", false, true, JournalPriority::Info, "a\r\nb\nc\rd",
         "<6>a | b | c | d"},
        {"at a terminal, no prefix", false, false, JournalPriority::Error, "a\nb", "a | b"},
        {"each line at its level", true, true, JournalPriority::Warning, "Não foi\r\nporque",
         "<4>Não foi\n<4>porque"},
        {"each line as written at a terminal", true, false, JournalPriority::Warning,
         "Não foi\r\nporque", "Não foi\nporque"},
        // A server message in LATIN1: "conexão" with its ã as one byte.
        {"a byte that is not UTF-8 is replaced", false, true, JournalPriority::Error,
         "conex\xe3o recusada", "<3>conex\xef\xbf\xbdo recusada"},
        {"a sequence cut short is replaced", true, false, JournalPriority::Warning, "fim \xc3",
         "fim \xef\xbf\xbd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.lines ? JournalLines(c.priority, c.text, c.prefixed)
                          : JournalLine(c.priority, c.text, c.prefixed),
                  c.written);
    }
}

}  // namespace
}  // namespace monitor
