// A small JSON writer for the tool's output: objects, arrays, strings (UTF-8 in,
// escaped as JSON asks), integers, booleans and null, pretty-printed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class JsonWriter {
public:
    void beginObject();
    void endObject();
    void beginArray();
    void endArray();
    // The name of the next value in an object.
    void key(const std::string &name);
    void value(const std::string &text);
    void value(const char *text);
    void number(int64_t integer);
    void boolean(bool truth);
    void null();

    const std::string &text() const { return out_; }

    // The JSON string literal of a UTF-8 text, quotes included.
    static std::string Quote(const std::string &text);

private:
    void beforeValue();
    void newline();

    std::string out_;
    std::vector<bool> firstInScope_;  // one per open object or array
    bool afterKey_ = false;
};
