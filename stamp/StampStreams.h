#pragma once

#include "stamp/ContentNesting.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tessaro {

// The texts of the content streams a stamped page gains, each after its
// object number (" 0 obj" through "endobj" and a line end).

// The opening stream of a page drawn over: it only saves the graphics state,
// which the stamp stream restores before drawing.
inline constexpr std::string_view kOpeningStream = " 0 obj\n<<\n/Length 2>>\nstream\nq\nendstream\nendobj\n";

// The opening stream for content that restores more than it saves: one save
// for each, and one for the stamp.
std::string openingStream(int32_t saves);
// Readers join a page's content streams, so content that stops inside a
// string runs on into the stamp and takes it for string bytes. A comment
// line of the closing delimiters ends the string for those readers and is
// a comment for any that read the stamp on its own: "%)" for each
// parenthesis left open, "%>" for a hex string, nothing for content that
// stops between tokens. None where no text can end what the content
// stops inside: an inline image (whose data readers count in bytes), more
// open parentheses than kMaxClosedParens, or an end not known.
std::optional<std::string> closingLine(ContentEnd end, int64_t openParens);
inline constexpr int64_t kMaxClosedParens = 1024;  // far past any string a page could mean

// A stream of the content as it is.
std::string streamObject(std::string_view content);
// The stream after the page's content: after its first line (lead, which
// ends what the content stops inside; empty for none) it restores the
// graphics state `restores` times (at least once, for the opening stream's
// save), then draws.
std::string restoringStream(std::string_view lead, int32_t restores, std::string_view drawing);

} // namespace tessaro
