/*
 * Collects a command's findings as one ordered list of fields and renders that list twice, as a
 * JSON object and as terminal text. Add, Flag, Say, Nest and List append fields and return the
 * report so that calls chain. JsonOf and AddText later walk the same list recursively, each
 * passing over what belongs to the other output alone. WriteJson lays out the finished JSON, while
 * ValueText supplies the words that take the place of "{}" in a phrase.
 */
#include "cli/report/Report.h"

#include <cmath>
#include <cstdio>

#include "cli/report/TerminalText.h"

namespace vyr_cli {

namespace {

// One plain value (no object, no list) as JSON text. nlohmann's dump
// writes non-finite numbers as null and, with `replace`, every byte that is
// not valid UTF-8 as U+FFFD.
std::string PlainJson(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool IsPlainList(const Json& value) {
    for (const Json& item : value)
        if (item.is_structured()) return false;
    return true;
}

// Writes from the current position: the caller has already indented the first line, and `indent`
// serves the lines after it. At indent 0, {"a":{"b":1}} puts "a" after 2 spaces, "b" after 4 and
// the inner closing brace after 2.
void WriteJson(const Json& value, int indent, std::string& out) {
    if (value.is_object()) {
        if (value.empty()) return void(out += "{}");
        out += "{\n";
        std::size_t i = 0;
        for (auto member = value.begin(); member != value.end(); ++member, ++i) {
            // Keys go through PlainJson as well, so quotes and invalid bytes in a key cannot break
            // the document.
            out += std::string(std::size_t(indent + 2), ' ') + PlainJson(member.key()) + ": ";
            WriteJson(member.value(), indent + 2, out);
            out += i + 1 < value.size() ? ",\n" : "\n";
        }
        out += std::string(std::size_t(indent), ' ') + "}";
    } else if (value.is_array()) {
        // An empty list counts as plain and comes out as "[]".
        if (IsPlainList(value)) {
            out += "[";
            for (std::size_t i = 0; i < value.size(); ++i) out += (i ? ", " : "") + PlainJson(value[i]);
            out += "]";
            return;
        }
        out += "[\n";
        for (std::size_t i = 0; i < value.size(); ++i) {
            out += std::string(std::size_t(indent + 2), ' ');
            WriteJson(value[i], indent + 2, out);
            out += i + 1 < value.size() ? ",\n" : "\n";
        }
        out += std::string(std::size_t(indent), ' ') + "]";
    } else {
        out += PlainJson(value);
    }
}

}  // namespace

std::string ValueText(const Json& value) {
    if (value.is_string()) return value.get<std::string>();
    if (value.is_boolean()) return value.get<bool>() ? "true" : "false";
    if (value.is_number_integer()) return std::to_string(value.get<long long>());
    if (value.is_number_unsigned()) return std::to_string(value.get<unsigned long long>());
    if (value.is_number_float()) {
        const double v = value.get<double>();
        char text[32];
        // The range test comes before the cast because converting a double that long long cannot
        // hold is undefined. So 2.0 prints as "2", 0.5 as "0.5", and 1e15, just outside the range,
        // as "1e+15".
        if (std::isfinite(v) && v > -1e15 && v < 1e15 && v == std::floor(v))
            std::snprintf(text, sizeof text, "%lld", static_cast<long long>(v));
        else
            std::snprintf(text, sizeof text, "%.6g", v);
        return text;
    }
    if (value.is_array()) {
        std::string out;
        for (const Json& item : value) out += (out.empty() ? "" : " ") + ValueText(item);
        return out;
    }
    return "";
}

Report& Report::Add(const std::string& key, const Json& value, const std::string& text) {
    Field field;
    field.key = key;
    field.value = value;
    field.text = text;
    m_fields.push_back(std::move(field));
    return *this;
}

Report& Report::Flag(const std::string& key, bool value, const std::string& ifTrue, const std::string& ifFalse) {
    return Add(key, value, value ? ifTrue : ifFalse);
}

// The empty key is what makes JsonOf pass the field over.
Report& Report::Say(const std::string& text) { return Add("", nullptr, text); }

Report& Report::Nest(const std::string& key, const Report& report) {
    Field field;
    field.key = key;
    // The fields are copied, so `report` may change or go away afterwards.
    field.nested = report.m_fields;
    field.isNest = true;
    m_fields.push_back(std::move(field));
    return *this;
}

Report& Report::List(const std::string& key, const std::vector<Report>& items) {
    Field field;
    field.key = key;
    for (const Report& item : items) field.items.push_back(item.m_fields);
    field.isList = true;
    m_fields.push_back(std::move(field));
    return *this;
}

// A key added twice keeps its first position and takes the later value. A nested report or list
// without a key is left out here, though AddText still prints its text.
Json Report::JsonOf(const std::vector<Field>& fields) {
    Json object = Json::object();
    for (const Field& field : fields) {
        if (field.key.empty()) continue;
        if (field.isList) {
            Json list = Json::array();
            for (const std::vector<Field>& item : field.items) list.push_back(JsonOf(item));
            object[field.key] = list;
        } else {
            object[field.key] = field.isNest ? JsonOf(field.nested) : field.value;
        }
    }
    return object;
}

Json Report::ToJson() const { return JsonOf(m_fields); }

void Report::AddText(const std::vector<Field>& fields, std::string& out) {
    for (const Field& field : fields) {
        if (field.isNest) {
            AddText(field.nested, out);
            continue;
        }
        if (field.isList) {
            for (const std::vector<Field>& item : field.items) AddText(item, out);
            continue;
        }
        std::string text = field.text;
        if (text.empty()) continue;
        const std::size_t at = text.find("{}");
        // Only the first "{}" is filled. Escaping the value before the split below turns its
        // newlines into a visible \n, so just the phrase's own newlines can end a line.
        if (at != std::string::npos) text.replace(at, 2, TerminalText(ValueText(field.value)));
        // A newline of the phrase ends a line (a leading one only when a
        // line came before); anything else that would move the terminal
        // is escaped (TerminalText leaves text it has escaped as it is).
        std::size_t start = 0;
        // With "a" already in `out`, the phrase "\nb" adds a line end and then "b"; with `out`
        // empty it adds "b" alone.
        if (text[0] == '\n' && out.empty()) start = 1;
        for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
            out += TerminalText(text.substr(start, end - start)) + "\n";
        out += TerminalText(text.substr(start));
    }
}

std::string Report::Text() const {
    std::string out;
    AddText(m_fields, out);
    return out.empty() ? out : out + "\n";
}

std::string JsonText(const Json& value, int indent) {
    std::string out;
    WriteJson(value, indent, out);
    return out;
}

std::string JsonDocuments(const std::vector<Json>& documents) {
    // One document stands alone without brackets; an empty vector takes the line below and gives
    // "[]".
    if (documents.size() == 1) return JsonText(documents[0]) + "\n";
    return JsonText(Json(documents)) + "\n";
}

}  // namespace vyr_cli
