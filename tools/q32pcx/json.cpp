// A small JSON writer.
#include "tools/q32pcx/json.h"

#include <cstdio>

// Returns the text in quotes with JSON's escapes. The loop variable is unsigned so that bytes from
// 0x80 up don't count as below 0x20.
std::string JsonWriter::Quote(const std::string &text)
{
    std::string quoted = "\"";
    for (unsigned char c : text) {
        switch (c) {
        case '"': quoted += "\\\""; break;
        case '\\': quoted += "\\\\"; break;
        case '\b': quoted += "\\b"; break;
        case '\f': quoted += "\\f"; break;
        case '\n': quoted += "\\n"; break;
        case '\r': quoted += "\\r"; break;
        case '\t': quoted += "\\t"; break;
        default:
            if (c < 0x20 || c == 0x7F) {
                char escaped[8];
                std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
                quoted += escaped;
            } else {
                quoted += (char)c;
            }
        }
    }
    return quoted + "\"";
}

void JsonWriter::newline()
{
    out_ += '\n';
    out_.append(firstInScope_.size() * 2, ' ');
}

// Runs before every key and value and places the separators. A value right after its key stays on
// that line; anything else in a scope gets a comma, unless it is the first, and a new line.
void JsonWriter::beforeValue()
{
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (firstInScope_.empty())
        return;
    if (!firstInScope_.back())
        out_ += ',';
    firstInScope_.back() = false;
    newline();
}

void JsonWriter::beginObject()
{
    beforeValue();
    out_ += '{';
    // Pushed after beforeValue, which must still see the outer scope.
    firstInScope_.push_back(true);
}

void JsonWriter::endObject()
{
    bool empty = firstInScope_.back();
    // Popped before the newline so that the bracket lines up with the outer scope; an empty scope
    // closes as {} on one line. Needs a matching begin.
    firstInScope_.pop_back();
    if (!empty)
        newline();
    out_ += '}';
}

void JsonWriter::beginArray()
{
    beforeValue();
    out_ += '[';
    firstInScope_.push_back(true);
}

void JsonWriter::endArray()
{
    endObject();
    // endObject has just added a closing brace as the last character; it is swapped for the
    // array's bracket.
    out_.back() = ']';
}

void JsonWriter::key(const std::string &name)
{
    beforeValue();
    out_ += Quote(name) + ": ";
    afterKey_ = true;
}

void JsonWriter::value(const std::string &text)
{
    beforeValue();
    out_ += Quote(text);
}

void JsonWriter::value(const char *text)
{
    // The pointer must not be null, as std::string is built from it.
    value(std::string(text));
}

void JsonWriter::number(int64_t integer)
{
    beforeValue();
    out_ += std::to_string(integer);
}

void JsonWriter::boolean(bool truth)
{
    beforeValue();
    out_ += truth ? "true" : "false";
}

void JsonWriter::null()
{
    beforeValue();
    out_ += "null";
}
