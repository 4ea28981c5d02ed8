// Writing a document's mapped members as JSON.
#pragma once

#include <string_view>

#include "json/json_writer.h"
#include "json/member_table.h"

namespace monitor::json {

/** How a document's values are written, where a reader asks for another form than the
 *  documents' own. */
struct DocumentForm {
    /** An empty text, and the zero date written as one, as null instead of "". */
    bool emptyTextAsNull = false;
    /** What follows a date-time's milliseconds: "Z", or an offset such as "-0300". */
    std::string_view dateZone = "Z";
};

/** Writes `source` as one JSON object, its members in table order. */
void WriteDocument(const TMappedObject& source, JsonWriter& writer, const DocumentForm& form = {});

}  // namespace monitor::json
