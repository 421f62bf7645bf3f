// Control characters shown escaped, so that no text read from a file can drive a terminal.
#pragma once

#include <string>
#include <string_view>

namespace tracekit {

// What becomes of a TAB in escape_control_characters.
enum class Tab {
    kept,     // a line's text, shown as the file holds it
    escaped,  // a field shown in a column, which a TAB would break
};

// Text for a terminal: every control character as \xHH, one escape per
// byte, so that no text can move the cursor, retitle the window or change
// the terminal. Control characters are the bytes below 0x20 (TAB only as
// `tab` says), DEL (0x7F), and the C1 controls U+0080 to U+009F, both as
// UTF-8 (\xC2\x9B) and as a byte that forms no UTF-8 (\x9B). Every other
// byte is kept, UTF-8 or not.
std::string escape_control_characters(std::string_view text, Tab tab);

}  // namespace tracekit
