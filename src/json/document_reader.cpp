/*
 * Fills a mapped object from a parsed JSON tree. Each object member is matched by exact name
 * against the target's member table and read according to the member's kind. Scalars are read
 * leniently, so a wrong or missing kind gives an empty or zero value. A date-time, object or list
 * of the wrong kind, or an array aimed at a non-list, throws MemberError, which gathers a path
 * such as "Items[2].Date" while it unwinds. ReadDocument and MemberFeed are the entry points; both
 * turn MemberError into EConversionError, and MemberFeed exposes the same per-member and
 * per-element steps for text read in pieces.
 */
#include "json/document_reader.h"

#include <charconv>
#include <string>
#include <system_error>

#include "json/conversion_error.h"
#include "json/iso_date_time.h"

namespace monitor::json {
namespace {

// A member that cannot be read. Carries the path down to it while it unwinds; nested-object
// reads swallow it, ReadDocument turns it into EConversionError.
struct MemberError {
    std::string path;
    std::string reason;
};

[[noreturn]] void Fail(const MemberDef& def, std::string reason) {
    // Only the member's own name goes in the path; ReadListElement prefixes the enclosing list and
    // index.
    throw MemberError{std::string(def.name), std::move(reason)};
}

const char* KindName(const JsonValue& value) noexcept {
    switch (value.kind()) {
        case JsonValue::Kind::Null:
            return "null";
        case JsonValue::Kind::Boolean:
            return "a boolean";
        case JsonValue::Kind::Number:
            return "a number";
        case JsonValue::Kind::String:
            return "a string";
        case JsonValue::Kind::Array:
            return "an array";
        case JsonValue::Kind::Object:
            return "an object";
    }
    return "a value";
}

// Optional '-', then decimal digits only, within 32 bits.
bool ReadWholeNumber(std::string_view text, std::int32_t& out) noexcept {
    const char* first = text.data();
    const char* last = first + text.size();
    // from_chars takes a leading '-' but not '+' or blanks, and it reports overflow. The ptr ==
    // last test rejects "12.5" and "1e3", and "2147483648" fails as out of range.
    const auto [ptr, ec] = std::from_chars(first, last, out);
    return ec == std::errc() && ptr == last;
}

// JSON number syntax: -?(0|[1-9][0-9]*)(.[0-9]+)?([eE][+-]?[0-9]+)?
bool IsJsonNumber(std::string_view s) noexcept {
    // "01" stops after the '0' with a digit left over and fails the final test; "-.5" fails
    // because no digit follows the '-'.
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        return i - start;
    };
    if (i < s.size() && s[i] == '-') ++i;
    if (i < s.size() && s[i] == '0') {
        ++i;
    } else if (digits() == 0) {
        return false;
    }
    if (i < s.size() && s[i] == '.') {
        ++i;
        if (digits() == 0) return false;
    }
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
        if (digits() == 0) return false;
    }
    return i == s.size();
}

std::string ReadText(JsonValue& value) {
    switch (value.kind()) {
        case JsonValue::Kind::String:
        case JsonValue::Kind::Number:
            // A number is read as its text; both cases move the text out of the value. Arrays
            // never reach this switch and objects are skipped before it, so only null gives the
            // empty text.
            return value.TakeText();
        case JsonValue::Kind::Boolean:
            return value.AsBoolean() ? "true" : "false";
        default:
            return {};
    }
}

std::int32_t ReadInteger(const JsonValue& value) noexcept {
    std::int32_t n = 0;
    // A quoted "42" reads as 42. Anything else, including "4.0", an out-of-range value or a
    // boolean, gives 0.
    if ((value.IsNumber() || value.IsString()) && ReadWholeNumber(value.Text(), n)) return n;
    return 0;
}

double ReadDouble(const JsonValue& value) noexcept {
    if (value.IsNumber()) return value.AsDouble();
    // The JSON syntax check comes first because from_chars also accepts texts such as "inf" and
    // "nan"; these read as 0 here.
    if (!value.IsString() || !IsJsonNumber(value.Text())) return 0.0;
    double d = 0.0;
    const std::string& t = value.Text();
    const auto [ptr, ec] = std::from_chars(t.data(), t.data() + t.size(), d);
    return ec == std::errc() ? d : 0.0;  // out of range gives 0
}

TDateTime ReadDateTime(const MemberDef& def, const JsonValue& value) {
    // Null resets the member to the zero date. An empty string also gives the zero date, through
    // ParseIsoDateTime.
    if (value.IsNull()) return TDateTime{};
    if (!value.IsString()) Fail(def, std::string(KindName(value)) + " is not a date-time text");
    const auto date = ParseIsoDateTime(value.Text());
    if (!date) Fail(def, "\"" + value.Text() + "\" is not an ISO 8601 date-time");
    return *date;
}

// Declared ahead because nested objects and list elements read their members through it,
// recursively.
void ReadMembers(TMappedObject& target, JsonValue& object);

// Reads a JSON object into a new instance that replaces the member's object only when the
// whole nested read succeeds.
void ReadObjectMember(TMappedObject& target, const MemberDef& def, JsonValue& value) {
    const ObjectAccess& access = *std::get<const ObjectAccess*>(def.access);
    if (value.IsNull()) {
        // Null drops the member's object and leaves a null pointer.
        access.set(target, nullptr);
        return;
    }
    if (!value.IsObject()) Fail(def, std::string(KindName(value)) + " is not an object");
    // The nested read goes into a fresh instance, and only a complete read replaces the member's
    // object. An error inside it is dropped silently, while a value that is not an object at all
    // is thrown at the line above, outside the try.
    std::unique_ptr<TMappedObject> fresh = access.create();
    try {
        ReadMembers(*fresh, value);
    } catch (const MemberError&) {
        return;  // the member keeps the object it had
    }
    access.set(target, std::move(fresh));
}

// The element at `index` of a list member's array, appended to the array.
void ReadListElement(TMappedObject& target, const MemberDef& def, std::size_t index,
                     JsonValue& element) {
    const ListAccess& access = *std::get<const ListAccess*>(def.access);
    if (element.IsNull()) {
        // A null element is kept as a null entry, so later elements keep their JSON index.
        access.append_to_array(target, nullptr);
        return;
    }
    // The path text is built only when an error is actually raised.
    const auto where = [&] { return std::string(def.name) + "[" + std::to_string(index) + "]"; };
    if (!element.IsObject()) {
        throw MemberError{where(), std::string(KindName(element)) + " is not an object"};
    }
    std::unique_ptr<TMappedObject> fresh = access.create();
    try {
        ReadMembers(*fresh, element);
    } catch (MemberError& e) {
        // A failing "Date" in element 2 of "Items" becomes "Items[2].Date"; nested lists add
        // further prefixes as the error passes outward.
        e.path = where() + "." + e.path;
        // The failing element is not appended, but the elements before it stay in the array.
        throw;
    }
    access.append_to_array(target, std::move(fresh));
}

void ReadListMember(TMappedObject& target, const MemberDef& def, JsonValue& value) {
    const ListAccess& access = *std::get<const ListAccess*>(def.access);
    if (value.IsNull()) {
        access.clear_array(target);
        return;
    }
    if (!value.IsArray()) Fail(def, std::string(KindName(value)) + " is not an array");
    // The array is cleared only after the type check, so a value that is not an array throws and
    // leaves the old elements in place.
    access.clear_array(target);
    for (std::size_t i = 0; i < value.Size(); ++i) ReadListElement(target, def, i, value[i]);
}

void ReadMember(TMappedObject& target, const MemberDef& def, JsonValue& value) {
    // An object aimed at a non-object member is skipped without error, while an array aimed at a
    // non-list member fails.
    if (value.IsObject() && def.kind != MemberKind::Object) return;  // ignored
    if (value.IsArray() && def.kind != MemberKind::List) {
        Fail(def, "an array cannot be read into a member that is not a list");
    }
    switch (def.kind) {
        case MemberKind::Text:
            target.*std::get<TextField>(def.access) = ReadText(value);
            break;
        case MemberKind::Integer:
            target.*std::get<IntegerField>(def.access) = ReadInteger(value);
            break;
        case MemberKind::Double:
            target.*std::get<DoubleField>(def.access) = ReadDouble(value);
            break;
        case MemberKind::Boolean:
            // Only a JSON true gives true; the string "true" and the number 1 give false.
            target.*std::get<BooleanField>(def.access) = value.IsBoolean() && value.AsBoolean();
            break;
        case MemberKind::DateTime:
            target.*std::get<DateTimeField>(def.access) = ReadDateTime(def, value);
            break;
        case MemberKind::Object:
            ReadObjectMember(target, def, value);
            break;
        case MemberKind::List:
            ReadListMember(target, def, value);
            break;
    }
}

// Exact, case-sensitive match on the JSON name.
const MemberDef* FindMember(MemberTable members, std::string_view name) noexcept {
    for (const MemberDef& def : members) {
        // A linear scan in table order, so if two table entries share a name, the first one is
        // always chosen.
        if (def.name == name) return &def;
    }
    return nullptr;
}

// In text order, so of two members with the same name the later one stands.
void ReadMembers(TMappedObject& target, JsonValue& object) {
    const MemberTable members = target.Members();
    for (std::size_t i = 0; i < object.Size(); ++i) {
        // JSON names with no matching member are skipped.
        if (const MemberDef* def = FindMember(members, object.NameAt(i))) {
            ReadMember(target, *def, object[i]);
        }
    }
}

EConversionError Converted(const MemberError& e) {
    // For example: Cannot read member "Items[0].Date": "x" is not an ISO 8601 date-time.
    return EConversionError("Cannot read member \"" + e.path + "\": " + e.reason);
}

}  // namespace

void ReadDocument(TMappedObject& target, JsonValue& root) {
    try {
        switch (root.kind()) {
            case JsonValue::Kind::Null:
                return;
            case JsonValue::Kind::Object:
                ReadMembers(target, root);
                return;
            case JsonValue::Kind::Array:
                // The "Items" member need not be a list; if it is not, ReadMember fails with its
                // array message, which is then converted.
                if (const MemberDef* items = FindMember(target.Members(), "Items")) {
                    ReadMember(target, *items, root);
                }
                return;
            default:
                // The catch below takes only MemberError, so this error passes out unchanged.
                throw EConversionError("The input value is not a valid Object");
        }
    } catch (const MemberError& e) {
        throw Converted(e);
    }
}

bool MemberFeed::Declares(std::string_view name) const noexcept {
    return FindMember(target_.Members(), name) != nullptr;
}

bool MemberFeed::IsList(std::string_view name) const noexcept {
    const MemberDef* def = FindMember(target_.Members(), name);
    return def != nullptr && def->kind == MemberKind::List;
}

void MemberFeed::Member(std::string_view name, JsonValue& value) {
    const MemberDef* def = FindMember(target_.Members(), name);
    if (def == nullptr) return;
    try {
        ReadMember(target_, *def, value);
    } catch (const MemberError& e) {
        throw Converted(e);
    }
}

void MemberFeed::ListBegins(std::string_view name) {
    const MemberDef* def = FindMember(target_.Members(), name);
    if (def == nullptr || def->kind != MemberKind::List) return;
    // A repeated array for the same list name drops what the earlier one appended, matching the
    // later-wins rule of ReadMembers.
    std::get<const ListAccess*>(def->access)->clear_array(target_);
}

void MemberFeed::ListElement(std::string_view name, std::size_t index, JsonValue& element) {
    const MemberDef* def = FindMember(target_.Members(), name);
    // Elements for names that are not list members are dropped.
    if (def == nullptr || def->kind != MemberKind::List) return;
    try {
        ReadListElement(target_, *def, index, element);
    } catch (const MemberError& e) {
        throw Converted(e);
    }
}

}  // namespace monitor::json
