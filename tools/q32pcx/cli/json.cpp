// A small JSON writer.
#include "tools/q32pcx/cli/json.h"

#include <cstdio>

namespace {

// The length of the well-formed UTF-8 character at text[i], 0 when none starts there.
// Second bytes are checked against the lead byte's range, so that overlong forms,
// surrogates and code points past U+10FFFF are refused as well.
size_t Utf8Length(const std::string &text, size_t i, size_t *validPrefix)
{
    // The cast matters where char is signed: 0xE9 would otherwise be negative and match none of
    // the ranges below.
    unsigned char lead = (unsigned char)text[i];
    size_t length;
    // The range a second byte may normally have; the leads E0, ED, F0 and F4 each narrow one end
    // of it.
    unsigned char low = 0x80, high = 0xBF;
    // C0 and C1 could only begin overlong forms, so they fall to the last branch with stray
    // continuation bytes and F5 to FF, and count as one broken byte.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        *validPrefix = 1;
        return 0;
    }
    for (size_t k = 1; k < length; ++k) {
        // Past the end of the text the byte reads as 0, which fits no range, so a character cut
        // off at the end counts as broken.
        unsigned char c = i + k < text.size() ? (unsigned char)text[i + k] : 0;
        bool fits = k == 1 ? c >= low && c <= high : c >= 0x80 && c <= 0xBF;
        if (!fits) {
            *validPrefix = k;
            // The byte that did not fit is left out of the prefix, as it may start a character
            // itself: E2 82 41 gives a prefix of 2, so one U+FFFD and then a plain A.
            return 0;
        }
    }
    return length;
}

}  // namespace

std::string JsonWriter::Quote(const std::string &text)
{
    std::string quoted = "\"";
    for (size_t i = 0; i < text.size();) {
        unsigned char c = (unsigned char)text[i];
        if (c >= 0x80) {
            // File names are bytes: what is not UTF-8 becomes U+FFFD, one for each
            // broken sequence, so that the output is always valid JSON text.
            size_t broken = 0;
            size_t length = Utf8Length(text, i, &broken);
            if (length) {
                quoted.append(text, i, length);
                i += length;
            } else {
                quoted += "\xEF\xBF\xBD";
                i += broken;
            }
            continue;
        }
        ++i;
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

// Indents two spaces for each scope still open, so callers must push or pop firstInScope_ before
// calling it.
void JsonWriter::newline()
{
    out_ += '\n';
    out_.append(firstInScope_.size() * 2, ' ');
}

// Must run before anything is written for a key or value, since it settles the comma and the line
// break.
void JsonWriter::beforeValue()
{
    // The comma and indent were written when key() made its own call here, so the value stays on
    // the key's line.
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
    firstInScope_.push_back(true);
}

// Needs an open scope. The flag is read before the pop, and an empty object closes on the same
// line as {}.
void JsonWriter::endObject()
{
    bool empty = firstInScope_.back();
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
    // endObject does the closing and leaves a brace as the last character, which is then replaced.
    endObject();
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

// The text must not be null, as std::string cannot be built from a null pointer.
void JsonWriter::value(const char *text)
{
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
