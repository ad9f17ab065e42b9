// The tokenizer as the parser's callers see it: each input is read value by
// value to its end.
#include "tests/reader/ReaderTestUtil.h"

#include <gtest/gtest.h>

using namespace tessaro;
using namespace tessaro::test;

namespace {

struct TokenCase {
    const char* input;
    const char* values;  // described values joined by " | "
};

// Goes through escapeBytes because some inputs hold line breaks and high bytes, which would garble
// the failure message.
std::string show(std::string_view input)
{
    return "input \"" + escapeBytes(input) + "\"";
}

// The inputs are C strings, so a row would end at its first NUL byte; an input with a NUL inside
// has to call parseAll with an explicit length instead.
void runCases(const std::vector<TokenCase>& cases)
{
    for (const TokenCase& c : cases) EXPECT_EQ(parseAll(c.input), c.values) << show(c.input);
}

} // namespace

// A byte that cannot continue a number starts the next value, so "5-" gives 5 and then a lone
// minus, which reads as 0. A second point is swallowed with what follows it: "1.2.3" is the single
// value 1.2.
TEST(Tokenizer, Numbers)
{
    runCases({
        {"+5", "k:+5"},
        {"-5", "i:-5"},
        {"5-", "i:5 | i:0"},
        {"-", "i:0"},
        {".", "r:0"},
        {".5", "r:0.5"},
        {"-.5", "r:-0.5"},
        {"5.", "r:5"},
        {"1.2.3", "r:1.2"},
        {"12abc", "i:12 | k:abc"},
        {"1.5e3", "r:1.5 | k:e3"},
        {"3 3.0", "i:3 | r:3"},
        {"0000000017 00000 n", "i:17 | i:0 | k:n"},
        {"--5", "i:0 | i:-5"},
        // Beyond 32 bits: clamped, never undefined.
        {"2147483647 2147483648 99999999999999999999", "i:2147483647 | i:2147483647 | i:2147483647"},
        {"-2147483648 -2147483649 -99999999999999999999", "i:-2147483648 | i:-2147483648 | i:-2147483648"},
    });
}

// Two integers become a reference only when R follows, so the parser has to give back what it read
// ahead: "1 0 obj" still yields three values.
TEST(Tokenizer, ReferencesAndKeywords)
{
    runCases({
        {"1 0 R", "1 0 R"},
        {"1 0 obj", "i:1 | i:0 | k:obj"},
        {"1 R", "i:1 | k:R"},
        {"1 0 R 2 0 R", "1 0 R | 2 0 R"},
        {"true false null", "true | false | null"},
        {"trueish nullx", "k:trueish | k:nullx"},
        {"endobj stream xref trailer", "k:endobj | k:stream | k:xref | k:trailer"},
        {"abc[def]", "k:abc | [k:def]"},
        {"] >>", "k:] | k:>>"},
        {"\xE9t\xE9", "k:\\xe9t\\xe9"},
        // Bytes that cannot start a token.
        {") { } > 7", "error | error | error | error | i:7"},
    });
}

// A missing second hex digit counts as 0, so #4 and a space give 0x40, '@'. Without a hex digit
// after it, # is kept as it stands.
TEST(Tokenizer, Names)
{
    runCases({
        {"/Name", "/Name"},
        {"/A#42", "/AB"},
        {"/A#4 /B", "/A@ | /B"},  // the space completes the escape and is consumed
        {"/A#4 B", "/A@B"},
        {"/A#zz", "/A#zz"},
        {"/A#", "/A#"},
        {"/A#00B", "/A"},
        {"/#41#62", "/Ab"},
        {"/ 1", "/ | i:1"},
        {"/[1]", "/ | [i:1]"},
        {"/A/B", "/A | /B"},
        {"/A(x)", "/A | s:x"},
        {"/\xC3\xA9", "/\\xc3\\xa9"},
    });
}

// An octal escape takes at most three digits: \1234 is octal 123, 'S', followed by a plain 4. \777
// is 511, of which the low 8 bits, 0xFF, remain.
TEST(Tokenizer, LiteralStrings)
{
    runCases({
        {"(a(b)c)", "s:a(b)c"},
        {"(a\\)b)", "s:a)b"},
        {"(\\101)", "s:A"},
        {"(\\0053)", "s:\\x053"},
        {"(\\1234)", "s:S4"},
        {"(\\777)", "s:\\xff"},
        {"(\\n\\r\\t\\b\\f)", "s:\\x0a\\x0d\\x09\\x08\\x0c"},
        {"(\\q\\(\\\\)", "s:q(\\x5c"},
        {"(a\\\nb)", "s:ab"},
        {"(a\\\r\nb)", "s:ab"},
        {"(a\\\rb)", "s:ab"},
        {"(a\nb\r\nc)", "s:a\\x0ab\\x0d\\x0ac"},
        {"(a\\000b)", "s:a"},
        {"()", "s:"},
        {"(abc", "s:abc"},
        {"(abc\\", "s:abc"},
        {"(%not a comment)", "s:%not a comment"},
    });
}

// An odd last digit is the high half of its byte: <486 gives 0x48 and 0x60. <0041> is empty text
// because its first byte is NUL.
TEST(Tokenizer, HexStrings)
{
    runCases({
        {"<48656C6C6F>", "s:Hello"},
        {"<48656c6c6f>", "s:Hello"},
        {"< 48 65\n6C\t6C 6F >", "s:Hello"},
        {"<4>", "s:@"},
        {"<>", "s:"},
        {"<4G>", "s:@"},
        {"<0041>", "s:"},
        {"<486", "s:H`"},
        {"<41><42>", "s:A | s:B"},
    });
}

TEST(Tokenizer, WhiteSpaceAndComments)
{
    runCases({
        {"", ""},
        {"   \r\n\t\f", ""},
        {"%abc\r1", "i:1"},
        {"%abc\n1", "i:1"},
        {"%abc", ""},
        {"1%c\n2", "i:1 | i:2"},
        {"1%c", "i:1"},
        {"1\f2", "i:1 | i:2"},
    });
    // A NUL byte is white space between tokens.
    EXPECT_EQ(parseAll(std::string_view("1\0" "2", 3)), "i:1 | i:2");
}

TEST(Tokenizer, EndOfInputRepeats)
{
    BytesParser in("7");
    EXPECT_EQ(describe(in.next()), "i:7");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(in.next().kind(), kindEndOfInput);
}
