// ini_parse_file for the Windows build, following inih 55's default rules (Debian's build):
// ';' and '#' start comment lines, ';' after a blank starts an inline comment, "name = value"
// or "name: value", an indented line continues the previous value, a UTF-8 BOM is skipped,
// lines are read 200 bytes at a time. Debian's libinih source package could not be fetched for
// the cross build, only its header; the settings tests run against this under Wine.
#include <ini.h>

#include <cctype>
#include <cstring>
#include <string>

namespace {

constexpr int kMaxLine = 200;

char* SkipBlanks(char* s) {
    while (*s != '\0' && std::isspace(static_cast<unsigned char>(*s))) ++s;
    return s;
}

char* TrimEnd(char* s) {
    char* p = s + std::strlen(s);
    while (p > s && std::isspace(static_cast<unsigned char>(*--p))) *p = '\0';
    return s;
}

/** The first of `chars` (when given) or of an inline comment: ';' after a blank. */
char* FindCharsOrComment(char* s, const char* chars) {
    bool wasSpace = false;
    while (*s != '\0' && (chars == nullptr || std::strchr(chars, *s) == nullptr) &&
           !(wasSpace && *s == ';')) {
        wasSpace = std::isspace(static_cast<unsigned char>(*s)) != 0;
        ++s;
    }
    return s;
}

}  // namespace

extern "C" int ini_parse_file(FILE* file, ini_handler handler, void* user) {
    char line[kMaxLine];
    std::string section;
    std::string previousName;
    int lineNumber = 0;
    int error = 0;
    while (std::fgets(line, kMaxLine, file) != nullptr) {
        ++lineNumber;
        char* start = line;
        if (lineNumber == 1 && static_cast<unsigned char>(start[0]) == 0xEF &&
            static_cast<unsigned char>(start[1]) == 0xBB &&
            static_cast<unsigned char>(start[2]) == 0xBF) {
            start += 3;
        }
        start = SkipBlanks(TrimEnd(start));
        if (*start == ';' || *start == '#') continue;
        if (!previousName.empty() && *start != '\0' && start > line) {
            // A continuation line: the same name again with this value.
            if (handler(user, section.c_str(), previousName.c_str(), start) == 0 && error == 0) {
                error = lineNumber;
            }
        } else if (*start == '[') {
            char* end = FindCharsOrComment(start + 1, "]");
            if (*end == ']') {
                *end = '\0';
                section = start + 1;
                previousName.clear();
            } else if (error == 0) {
                error = lineNumber;
            }
        } else if (*start != '\0') {
            char* end = FindCharsOrComment(start, "=:");
            if (*end == '=' || *end == ':') {
                *end = '\0';
                const char* name = TrimEnd(start);
                char* value = end + 1;
                end = FindCharsOrComment(value, nullptr);
                if (*end != '\0') *end = '\0';
                value = TrimEnd(SkipBlanks(value));
                previousName = name;
                if (handler(user, section.c_str(), name, value) == 0 && error == 0) {
                    error = lineNumber;
                }
            } else if (error == 0) {
                error = lineNumber;
            }
        }
    }
    return error;
}
