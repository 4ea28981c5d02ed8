#include "json/document_writer.h"

#include <array>
#include <string>

namespace monitor::json {
namespace {

// A list field's name as written, without its leading "F" and its first letter in lower case
// ("FPagos" is written "pagos"), on `buffer` when it has to change.
std::string_view ListMemberName(std::string_view field, std::array<char, 64>& buffer) {
    if (!field.empty() && (field[0] == 'F' || field[0] == 'f')) field.remove_prefix(1);
    if (field.empty() || field[0] < 'A' || field[0] > 'Z') return field;
    if (field.size() > buffer.size()) return field;  // no table holds such a name
    field.copy(buffer.data(), field.size());
    buffer[0] = static_cast<char>(buffer[0] - 'A' + 'a');
    return {buffer.data(), field.size()};
}

void WriteObject(const TMappedObject* object, JsonWriter& w, const DocumentForm& form) {
    if (object == nullptr) {
        w.Null();
    } else {
        WriteDocument(*object, w, form);
    }
}

void WriteMember(const TMappedObject& source, const MemberDef& def, JsonWriter& w,
                 const DocumentForm& form) {
    switch (def.kind) {
        case MemberKind::Text: {
            const std::string& text = source.*std::get<TextField>(def.access);
            if (text.empty() && form.emptyTextAsNull) {
                w.Null();
            } else {
                w.String(text);
            }
            break;
        }
        case MemberKind::Integer:
            w.Integer(source.*std::get<IntegerField>(def.access));
            break;
        case MemberKind::Double:
            w.Double(source.*std::get<DoubleField>(def.access));
            break;
        case MemberKind::Boolean:
            w.Boolean(source.*std::get<BooleanField>(def.access));
            break;
        case MemberKind::DateTime: {
            const TDateTime value = source.*std::get<DateTimeField>(def.access);
            if (value.IsZero() && form.emptyTextAsNull) {
                w.Null();
            } else {
                w.IsoDateTime(value, form.dateZone);
            }
            break;
        }
        case MemberKind::Object:
            WriteObject(std::get<const ObjectAccess*>(def.access)->get(source), w, form);
            break;
        case MemberKind::List: {
            const ListAccess& list = *std::get<const ListAccess*>(def.access);
            const std::size_t count = list.count(source);
            w.BeginArray();
            for (std::size_t i = 0; i < count; ++i) WriteObject(list.at(source, i), w, form);
            w.EndArray();
            break;
        }
    }
}

}  // namespace

// Recurses once per nesting of document classes, which their declarations bound. The member
// tables hold plain names only (their factories check it), so keys are copied as they are.
void WriteDocument(const TMappedObject& source, JsonWriter& w, const DocumentForm& form) {
    w.BeginObject();
    for (const MemberDef& def : source.Members()) {
        if (def.kind == MemberKind::List) {
            std::array<char, 64> buffer;
            w.PlainKey(ListMemberName(def.list_field, buffer));
        } else {
            w.PlainKey(def.name);
        }
        WriteMember(source, def, w, form);
    }
    w.EndObject();
}

}  // namespace monitor::json
