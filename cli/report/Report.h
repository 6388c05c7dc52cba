// What a command says of one file, as one list of fields: each field is a
// member of the file's JSON object (--json) and a few words of its text
// output, so that both come from the same values and the text never says
// what the JSON leaves out (or the other way round).
#pragma once

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

namespace vyr_cli {

// JSON values that keep their members in the order they were added.
using Json = nlohmann::ordered_json;

class Report {
public:
    // A member `key` with `value` in JSON, and `text` in the text output,
    // "{}" standing for the value as text (strings as they are, numbers in
    // decimal, lists space-separated). A newline of `text` ends a line (a
    // leading one only when a line came before); an empty text keeps the
    // field out of the text. The value is escaped for a terminal; so is the
    // rest of `text`, but for its newlines: a caller that builds `text` from
    // words of a file escapes them itself (TerminalText).
    Report& Add(const std::string& key, const Json& value, const std::string& text = "");
    // A flag: `ifTrue` or `ifFalse` in the text.
    Report& Flag(const std::string& key, bool value, const std::string& ifTrue, const std::string& ifFalse = "");
    // Words of the text alone (no member): the punctuation between fields.
    Report& Say(const std::string& text);
    // A nested object; its text follows in place.
    Report& Nest(const std::string& key, const Report& report);
    // A list of objects; their texts follow one after the other.
    Report& List(const std::string& key, const std::vector<Report>& items);

    Json ToJson() const;
    // The text: control characters and bytes that are no valid UTF-8 in the
    // values escaped (TerminalText), each line ended by "\n".
    std::string Text() const;

private:
    struct Field {
        std::string key;  // empty: words of the text only
        Json value;
        std::string text;
        std::vector<Field> nested;              // a nested report's fields
        std::vector<std::vector<Field>> items;  // a list's reports' fields
        bool isNest = false, isList = false;
    };
    static void AddText(const std::vector<Field>& fields, std::string& out);
    static Json JsonOf(const std::vector<Field>& fields);
    std::vector<Field> m_fields;
};

// The value as the text shows it: strings as they are, whole numbers
// without a point, other numbers with up to 6 significant digits, lists
// space-separated, null empty.
std::string ValueText(const Json& value);

// JSON text that scripts can read whatever the files held: valid UTF-8
// (bytes that are none replaced by U+FFFD), non-finite numbers as null; one
// member per line, `indent` spaces deep, and lists of plain values on one
// line (a white point reads as one triple).
std::string JsonText(const Json& value, int indent = 0);
// A command's JSON output: one object as it is, several as an array; a
// newline at the end.
std::string JsonDocuments(const std::vector<Json>& documents);

}  // namespace vyr_cli
