/*
 * Gives TJsonDTO its text form. AsJson writes the document with WriteDocument into a JsonWriter
 * and returns the text. SetAsJson parses with TryParse and maps each outcome to doing nothing,
 * throwing EConversionError or reading with ReadDocument.
 */
#include "json/json_dto.h"

#include "json/document_reader.h"
#include "json/document_writer.h"
#include "json/json_value.h"
#include "json/json_writer.h"

namespace monitor::json {

std::string TJsonDTO::AsJson() const {
    JsonWriter writer;
    // Starts with room for 256 characters, so small documents are written without repeated growth.
    writer.Reserve(256);
    WriteDocument(*this, writer);
    return writer.Take();
}

void TJsonDTO::SetAsJson(std::string_view text) {
    ParseResult parsed = TryParse(text);
    switch (parsed.outcome) {
        case ParseOutcome::NotJson:
            return;  // not JSON: reads as nothing
        case ParseOutcome::TooDeep:
            throw EConversionError("The input nests deeper than " + std::to_string(kMaxJsonDepth) +
                                   " levels");
        case ParseOutcome::NumberOutOfRange:
            // With no member name reported, the message names only the number.
            if (parsed.member.empty()) {
                throw EConversionError("The number " + parsed.number + " is out of range");
            }
            throw EConversionError("Cannot read member \"" + parsed.member + "\": the number " +
                                   parsed.number + " is out of range");
        case ParseOutcome::Parsed:
            // The parsed tree is passed as mutable because ReadDocument moves its strings out into
            // the document.
            ReadDocument(*this, parsed.value);
            return;
    }
}

}  // namespace monitor::json
