#pragma once
// The scalar style the writer asks libyaml for: texts holding U+2028 or U+2029 are
// double-quoted, texts with line feeds become literal blocks, texts that a YAML
// reader would take for a null, a boolean or a number are single-quoted, and
// everything else is left to libyaml.

#include <string_view>

namespace wexmoor {

// Values are libyaml's scalar style numbers.
enum class RequestedStyle : int {
  Any = 0,
  Plain = 1,
  SingleQuoted = 2,
  DoubleQuoted = 3,
  Literal = 4
};

RequestedStyle requested_style(std::string_view text);

// Whether the text is ASCII without a line feed, as most texts of a ban list
// are: it needs no stand-ins, and requested_style comes to style_by_grammar.
bool is_ascii_line(std::string_view text);
// The style by the last rule alone: single-quoted where the text would read
// back as something other than a text.
RequestedStyle style_by_grammar(std::string_view text);

// Whether a plain scalar with this text would read back as something other than a text.
bool resolves_to_non_text(std::string_view text);

// Whether the text holds U+2028 or U+2029.
bool holds_unicode_line_separator(std::string_view text);

}  // namespace wexmoor
