// Lines on standard error as journald files them, and as a person at a terminal reads them.
#include <gtest/gtest.h>

#include <string>

#include "app/event_log_entry.h"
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

// The Windows service's standard error is the event log: one entry per message, its type from
// the first line's prefix.
TEST(EventLogEntry, OneEntryPerMessageItsTypeFromTheFirstPrefix) {
    using Type = EventLogEntry::Type;
    struct Case {
        const char* name;
        std::string written;
        Type type;
        std::string text;
    } cases[] = {
        {"a check's summary is information",
         JournalLine(JournalPriority::Info, "[x] check ended", true) + "\n", Type::Information,
         "[x] check ended"},
        {"an alert of two lines is one warning",
         JournalLines(JournalPriority::Warning, "Não foi possível\nporque", true) + "\n",
         Type::Warning, "Não foi possível\r\nporque"},
        {"an error log entry is an error", "<3>ConectarBanco: recusada\n", Type::Error,
         "ConectarBanco: recusada"},
        {"text without a prefix is an error", "scanntech-monitord stopped: x\n", Type::Error,
         "scanntech-monitord stopped: x"},
        {"a prefix-like text later in a line stays", "<6>a <3> b", Type::Information, "a <3> b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const EventLogEntry entry = ToEventLogEntry(c.written);
        EXPECT_EQ(entry.type, c.type);
        EXPECT_EQ(entry.text, c.text);
    }
}

}  // namespace
}  // namespace monitor
