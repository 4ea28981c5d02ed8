#include "promotions/service_answer.h"

#include <charconv>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "common/messages_pt.h"
#include "json/conversion_error.h"
#include "json/document_reader.h"
#include "json/json_value.h"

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

// An element of a list: an object or null; every member `wholeMember` names a whole number.
void CheckElement(const JsonValue& element, const std::string& where,
                  std::string_view wholeMember) {
    if (element.IsNull()) return;
    if (!element.IsObject()) Wrong(where, element, messages::kJsonObject);
    ForEachNamed(element, wholeMember, [&](const JsonValue& v) {
        // A null whole number reads as 0 like a missing one.
        if (!v.IsNull() && !IsWholeNumber(v)) {
            Wrong(where + "." + std::string(wholeMember), v, messages::kJsonWholeNumber);
        }
    });
}

std::string ElementPath(std::string_view list, std::size_t index) {
    return std::string(list) + "[" + std::to_string(index) + "]";
}

// A list of objects, null elements allowed.
void CheckList(const JsonValue& list, std::string_view path, std::string_view wholeMember) {
    if (list.IsNull()) return;
    if (!list.IsArray()) Wrong(std::string(path), list, messages::kJsonList);
    for (std::size_t i = 0; i < list.Size(); ++i) {
        CheckElement(list[i], ElementPath(path, i), wholeMember);
    }
}

// Takes the answer's pieces as they are parsed: checks each against the shape the document
// expects and reads it into the document. What is wrong is kept, not raised, since the
// parser must still see the whole text: a text that is not JSON says so first, then a member
// of the wrong type anywhere in it, then what the document could not read. Once something is
// wrong the document reads no more; once it could not read, the shape is still checked.
class AnswerReader final : public json::PieceSink {
  public:
    AnswerReader(AnswerShape shape, json::TJsonDTO& document) noexcept
        : document_(document),
          feed_(document),
          list_(shape == AnswerShape::PromotionsPage ? "results" : "Items"),
          wholeMember_(shape == AnswerShape::PromotionsPage ? "id" : "codigoCaja"),
          rootArrays_(shape == AnswerShape::ResendList) {}

    bool RootBegins(JsonValue::Kind kind) override {
        root_ = kind;
        if (kind == JsonValue::Kind::Array && !rootArrays_) {
            Check([] { Wrong("", JsonValue::Array(), messages::kJsonObject); });
            return false;
        }
        return true;
    }
    void Root(JsonValue& value) override {
        // Null lists nothing; a bare text, number or boolean is refused by the document itself.
        if (value.IsArray()) Check([&] { CheckList(value, "", wholeMember_); });
        Read([&] { json::ReadDocument(document_, value); });
    }
    bool Wants(const std::string& name) override { return name == list_ || feed_.Declares(name); }
    bool Streams(const std::string& name) override { return name == list_ && feed_.IsList(name); }
    void Member(const std::string& name, JsonValue& value) override {
        if (name == list_) Check([&] { CheckList(value, list_, wholeMember_); });
        Read([&] { feed_.Member(name, value); });
    }
    void ListBegins(const std::string& name) override {
        Read([&] { feed_.ListBegins(name); });
    }
    void Element(const std::string& name, std::size_t index, JsonValue& element) override {
        Check([&] { CheckElement(element, ElementPath(name, index), wholeMember_); });
        Read([&] { feed_.ListElement(name, index, element); });
    }

    JsonValue::Kind RootKind() const noexcept { return root_; }
    const std::optional<WrongType>& WrongMember() const noexcept { return wrong_; }
    const std::optional<std::string>& Unreadable() const noexcept { return unreadable_; }

  private:
    template <typename Block>
    void Check(Block&& block) {
        if (wrong_) return;
        try {
            block();
        } catch (WrongType& wrong) {
            wrong_ = std::move(wrong);
        }
    }
    template <typename Block>
    void Read(Block&& block) {
        if (wrong_ || unreadable_) return;
        try {
            block();
        } catch (const json::EConversionError& e) {
            unreadable_ = e.what();
        }
    }

    json::TJsonDTO& document_;
    json::MemberFeed feed_;
    std::string_view list_;
    std::string_view wholeMember_;
    bool rootArrays_;
    JsonValue::Kind root_ = JsonValue::Kind::Null;
    std::optional<WrongType> wrong_;
    std::optional<std::string> unreadable_;
};

std::string WhyNotJson(const json::ParseResult& parsed) {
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

bool ReadAnswer(const scanntech::TDMScanntech& dm, const std::string& request, AnswerShape shape,
                json::TJsonDTO& document) {
    const http::RestResponse& response = dm.RESTResponse1;
    if (response.StatusCode() != 200) {
        throw std::runtime_error(
            messages::AnswerStatusNot200(request, response.StatusCode(), response.StatusText()));
    }
    return ReadAnswerBody(response.Content(), request, shape, document);
}

bool ReadAnswerBody(std::string_view body, const std::string& request, AnswerShape shape,
                    json::TJsonDTO& document) {
    if (body.empty()) return false;
    AnswerReader reader(shape, document);
    const json::ParseResult parsed = json::ParseInPieces(body, reader);
    if (parsed.outcome != json::ParseOutcome::Parsed) {
        throw std::runtime_error(messages::AnswerUnreadable(request, WhyNotJson(parsed)));
    }
    if (const std::optional<WrongType>& wrong = reader.WrongMember()) {
        throw std::runtime_error(messages::AnswerUnreadable(
            request, messages::AnswerWrongType(wrong->member, wrong->found, wrong->expected)));
    }
    if (reader.Unreadable()) {
        throw std::runtime_error(messages::AnswerUnreadable(request, *reader.Unreadable()));
    }
    return reader.RootKind() != JsonValue::Kind::Null;
}

void ExecuteNamed(scanntech::TDMScanntech& dm, const std::string& request) {
    try {
        dm.Execute();
    } catch (const std::exception& e) {
        throw std::runtime_error(std::string(e.what()) + " " + messages::OnRequest(request));
    }
}

}  // namespace monitor::promotions
