// Reading parsed JSON into a document's mapped members.
#pragma once

#include "json/json_value.h"
#include "json/member_table.h"

namespace monitor::json {

/** Reads a parsed root value into `target`: null changes nothing, an array goes to the member
 *  named "Items" (ignored when there is none), an object's members go to the members of the
 *  same exact name. Strings are moved out of `root`. Throws EConversionError. */
void ReadDocument(TMappedObject& target, JsonValue& root);

/** Reads a root object into `target` member by member, in the order of the text, and a list
 *  member element by element, to the same effect as ReadDocument reading the whole object:
 *  for texts that are never held as one tree (ParseInPieces). Strings are moved out of the
 *  values given. Each call throws EConversionError as ReadDocument would for that member. */
class MemberFeed {
  public:
    explicit MemberFeed(TMappedObject& target) noexcept : target_(target) {}

    /** Whether `target` has a member of that exact name; others are ignored. */
    bool Declares(std::string_view name) const noexcept;
    /** Whether that member is a list. */
    bool IsList(std::string_view name) const noexcept;
    /** One member of the object, whole. */
    void Member(std::string_view name, JsonValue& value);
    /** The array of a list member begins: the elements read before are dropped. */
    void ListBegins(std::string_view name);
    /** The element at `index` of a list member's array. */
    void ListElement(std::string_view name, std::size_t index, JsonValue& element);

  private:
    TMappedObject& target_;
};

}  // namespace monitor::json
