// wsprintfA for the conversions the module uses: %d %i %u %x %X %s %c %%, the
// size prefix l (a long is 32 bits on Win32, so it reads the same 32 bits),
// flags '-' and '0', a width and a precision (a string's most characters, a
// number's fewest digits). Like Win32, the output stops at
// 1023 characters and a NUL, and a null %s prints "(null)".
#include <cstdarg>

#include "internal.h"

namespace {

constexpr int outputLimit = 1024;  // including the NUL

// Where the text goes: never past outputLimit - 1 characters.
struct Output {
    char *out;
    int length = 0;

    void Put(char c)
    {
        if (length < outputLimit - 1)
            out[length++] = c;
    }
    void Repeat(char c, int count)
    {
        for (int i = 0; i < count; ++i)
            Put(c);
    }
};

struct Field {
    bool left = false;
    bool zero = false;
    int width = 0;
    int precision = -1;
};

// Text padded to the width; zeros go after a sign.
void PutField(Output &output, const Field &field, const char *text, int length, bool numeric)
{
    int pad = field.width > length ? field.width - length : 0;
    if (field.left) {
        for (int i = 0; i < length; ++i)
            output.Put(text[i]);
        output.Repeat(' ', pad);
        return;
    }
    if (field.zero && numeric) {
        int start = 0;
        if (length > 0 && text[0] == '-') {
            output.Put('-');
            start = 1;
        }
        output.Repeat('0', pad);
        for (int i = start; i < length; ++i)
            output.Put(text[i]);
        return;
    }
    output.Repeat(' ', pad);
    for (int i = 0; i < length; ++i)
        output.Put(text[i]);
}

// Digits of value in base 10 or 16, at least minimum of them (at most 32), with a
// minus sign when asked; returns the length.
int Digits(char *buffer, uint32_t value, bool negative, unsigned base, bool upper, int minimum)
{
    const char *digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char reversed[32];
    int count = 0;
    do {
        reversed[count++] = digits[value % base];
        value /= base;
    } while (value);
    while (count < minimum && count < (int)sizeof reversed)
        reversed[count++] = '0';
    int length = 0;
    if (negative)
        buffer[length++] = '-';
    while (count)
        buffer[length++] = reversed[--count];
    return length;
}

const char *ParseField(const char *format, Field &field)
{
    for (;; ++format) {
        if (*format == '-')
            field.left = true;
        else if (*format == '0')
            field.zero = true;
        else
            break;
    }
    while (*format >= '0' && *format <= '9')
        field.width = field.width * 10 + (*format++ - '0');
    if (*format == '.') {
        field.precision = 0;
        while (*++format >= '0' && *format <= '9')
            field.precision = field.precision * 10 + (*format - '0');
    }
    if (*format == 'l' || *format == 'h')
        ++format;
    return format;
}

void PutNumber(Output &output, const Field &field, char conversion, va_list &args)
{
    char buffer[40];
    int length;
    if (conversion == 'd' || conversion == 'i') {
        int32_t value = va_arg(args, int32_t);
        uint32_t magnitude = value < 0 ? 0u - (uint32_t)value : (uint32_t)value;
        length = Digits(buffer, magnitude, value < 0, 10, false, field.precision);
    } else {
        uint32_t value = va_arg(args, uint32_t);
        unsigned base = conversion == 'u' ? 10 : 16;
        length = Digits(buffer, value, false, base, conversion == 'X', field.precision);
    }
    PutField(output, field, buffer, length, true);
}

void PutString(Output &output, const Field &field, const char *text)
{
    if (!text)
        text = "(null)";
    int length = 0;
    while (text[length] && (field.precision < 0 || length < field.precision))
        ++length;
    PutField(output, field, text, length, false);
}

}  // namespace

int wsprintfA(LPSTR out, LPCSTR format, ...)
{
    if (!out || !format)
        return 0;
    Output output{out};
    va_list args;
    va_start(args, format);
    while (*format) {
        if (*format != '%') {
            output.Put(*format++);
            continue;
        }
        Field field;
        const char *conversion = ParseField(format + 1, field);
        switch (*conversion) {
        case 'd': case 'i': case 'u': case 'x': case 'X':
            PutNumber(output, field, *conversion, args);
            break;
        case 's':
            PutString(output, field, va_arg(args, const char *));
            break;
        case 'c': {
            char c = (char)va_arg(args, int);
            PutField(output, field, &c, 1, false);
            break;
        }
        case '%':
            output.Put('%');
            break;
        case '\0':  // a lone '%' at the end
            format = conversion;
            continue;
        default:  // not a conversion: shown as it stands
            output.Put(*conversion);
            break;
        }
        format = conversion + 1;
    }
    va_end(args);
    out[output.length] = '\0';
    return output.length;
}
