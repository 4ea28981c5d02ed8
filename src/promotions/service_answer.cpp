#include "promotions/service_answer.h"

#include <charconv>
#include <stdexcept>
#include <string_view>

#include "common/messages_pt.h"
#include "json/conversion_error.h"
#include "json/json_value.h"
#include "json/json_writer.h"

namespace monitor::promotions {
namespace {

using json::JsonValue;

/** A member of the wrong type, on its way out of the shape check. */
struct WrongType {
    std::string member;
    std::string found;
    std::string expected;
};

std::string KindWord(const JsonValue& value) {
    switch (value.kind()) {
        case JsonValue::Kind::Null:
            return std::string(messages::kJsonNull);
        case JsonValue::Kind::Boolean:
            return std::string(messages::kJsonBoolean);
        case JsonValue::Kind::Number:
            return std::string(messages::kJsonNumber);
        case JsonValue::Kind::String:
            return std::string(messages::kJsonText);
        case JsonValue::Kind::Array:
            return std::string(messages::kJsonList);
        case JsonValue::Kind::Object:
            return std::string(messages::kJsonObject);
    }
    return {};
}

[[noreturn]] void Wrong(const std::string& member, const JsonValue& value,
                        std::string_view expected) {
    throw WrongType{member, KindWord(value), std::string(expected)};
}

// As the documents read an integer: a number or a text of decimal digits within 32 bits.
bool IsWholeNumber(const JsonValue& value) {
    if (!value.IsNumber() && !value.IsString()) return false;
    const std::string& text = value.Text();
    std::int32_t n = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    return ec == std::errc() && end == text.data() + text.size() && !text.empty();
}

// Every member of `object` named `name` (of two, the documents read the later one).
template <typename Each>
void ForEachNamed(const JsonValue& object, std::string_view name, Each&& each) {
    for (std::size_t i = 0; i < object.Size(); ++i) {
        if (object.NameAt(i) == name) each(object[i]);
    }
}

// A list of objects, null elements allowed; `member` checks every whole number it names.
void CheckList(const JsonValue& list, const std::string& path, std::string_view wholeMember) {
    if (list.IsNull()) return;
    if (!list.IsArray()) Wrong(path, list, messages::kJsonList);
    for (std::size_t i = 0; i < list.Size(); ++i) {
        const JsonValue& element = list[i];
        const std::string where = path + "[" + std::to_string(i) + "]";
        if (element.IsNull()) continue;
        if (!element.IsObject()) Wrong(where, element, messages::kJsonObject);
        ForEachNamed(element, wholeMember, [&](const JsonValue& v) {
            // A null whole number reads as 0 like a missing one.
            if (!v.IsNull() && !IsWholeNumber(v)) {
                Wrong(where + "." + std::string(wholeMember), v, messages::kJsonWholeNumber);
            }
        });
    }
}

void CheckShape(const JsonValue& root, AnswerShape shape) {
    // Null lists nothing; a bare text, number or boolean is refused by the documents themselves.
    if (!root.IsArray() && !root.IsObject()) return;
    if (shape == AnswerShape::PromotionsPage) {
        if (!root.IsObject()) Wrong("", root, messages::kJsonObject);
        ForEachNamed(root, "results",
                     [](const JsonValue& results) { CheckList(results, "results", "id"); });
        return;
    }
    if (root.IsArray()) {
        CheckList(root, "", "codigoCaja");
    } else {
        ForEachNamed(root, "Items",
                     [](const JsonValue& items) { CheckList(items, "Items", "codigoCaja"); });
    }
}

std::string WhyNotJson(const std::string& body) {
    const json::ParseResult parsed = json::TryParse(body);
    switch (parsed.outcome) {
        case json::ParseOutcome::TooDeep:
            return messages::AnswerTooDeep(json::kMaxJsonDepth);
        case json::ParseOutcome::NumberOutOfRange:
            return std::string(messages::kAnswerNumberOutOfRange);
        case json::ParseOutcome::NotJson:
        case json::ParseOutcome::Parsed:
            break;
    }
    return std::string(messages::kAnswerNotJson);
}

}  // namespace

std::string CheckedAnswer(const scanntech::TDMScanntech& dm, const std::string& request,
                          AnswerShape shape) {
    const http::RestResponse& response = dm.RESTResponse1;
    if (response.StatusCode() != 200) {
        throw std::runtime_error(
            messages::AnswerStatusNot200(request, response.StatusCode(), response.StatusText()));
    }
    const JsonValue* answer = response.JSONValue();
    if (answer == nullptr) {
        if (response.Content().empty()) return {};
        throw std::runtime_error(
            messages::AnswerUnreadable(request, WhyNotJson(response.Content())));
    }
    try {
        CheckShape(*answer, shape);
    } catch (const WrongType& wrong) {
        throw std::runtime_error(messages::AnswerUnreadable(
            request, messages::AnswerWrongType(wrong.member, wrong.found, wrong.expected)));
    }
    return answer->IsNull() ? std::string() : json::WriteIndented(*answer);
}

void ReadNamed(const std::string& request, const std::function<void()>& read) {
    try {
        read();
    } catch (const json::EConversionError& e) {
        throw std::runtime_error(messages::AnswerUnreadable(request, e.what()));
    }
}

void ExecuteNamed(scanntech::TDMScanntech& dm, const std::string& request) {
    try {
        dm.Execute();
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string(e.what()) + " " + messages::OnRequest(request));
    }
}

}  // namespace monitor::promotions
