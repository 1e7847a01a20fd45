// The table of intended differences: every way our reader and libyaml's parser
// may part on a text, each with the predicate on the text that must hold, the
// parting it allows (with the problem each side must give, or the text libyaml
// must read to give our tree, where that says more) and the reason. A parting
// no row covers is a fault of ours; so the predicates stay as narrow as the
// rule they stand for, since a row that covers more hides faults there. Three
// kinds of reason stand behind the rows, in three groups: a rule of our
// reader's own, a reading of YAML that libyaml departs from, and libyaml's own
// way with a text that YAML leaves no doubt about.
//
// The predicates take a rough look at the text, line by line, and through
// flow_view_of(), which follows where a token may begin well enough to tell
// brackets, quotes and comments from the same characters inside plain and
// block scalars. Where the look errs, a row misses its parting and the
// difference shows as a fault, which is the safe way to err: the inputs that
// once showed such a fault are seeds of the fuzz target.

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "helpers/libyaml_differential.h"

namespace wexmoor::test_helpers {
namespace {

bool is_blank(char c) {
  return c == ' ' || c == '\t';
}
bool is_break(char c) {
  return c == '\n' || c == '\r';
}
bool is_blank_or_break(char c) {
  return is_blank(c) || is_break(c);
}
bool is_flow_indicator(char c) {
  return c == ',' || c == '[' || c == ']' || c == '{' || c == '}';
}

// The lines of a text, without their breaks.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (!is_break(text[at])) continue;
    lines.push_back(text.substr(start, at - start));
    if (text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
    start = at + 1;
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::size_t indentation_of(std::string_view line) {
  std::size_t at = 0;
  while (at < line.size() && line[at] == ' ') ++at;
  return at;
}

// The line without a comment at its end and the blanks before that.
std::string_view without_comment(std::string_view line) {
  for (std::size_t at = 0; at < line.size(); ++at) {
    if (line[at] == '#' && (at == 0 || is_blank(line[at - 1]))) {
      line = line.substr(0, at);
      break;
    }
  }
  while (!line.empty() && is_blank(line.back())) line.remove_suffix(1);
  return line;
}

bool is_blank_line(std::string_view line) {
  return without_comment(line).empty();
}

// A block scalar's header: "|" or ">" and its indicators, last on the line.
bool is_block_scalar_header(std::string_view line) {
  const std::string_view content = without_comment(line);
  const std::size_t at = content.find_last_of("|>");
  if (at == std::string_view::npos) return false;
  for (std::size_t i = at + 1; i < content.size(); ++i) {
    if (content[i] != '+' && content[i] != '-' && (content[i] < '1' || content[i] > '9')) {
      return false;
    }
  }
  return true;
}

// Which indicators stand before a node: "-" and "?", or ":" too.
enum class Indicators : bool { EntryAndKey, WithValue };

// Where a line's last node, or its ":", begins: past its indentation and any
// indicators that each stand before a blank, and the spaces after them.
std::size_t node_start_of(std::string_view line, Indicators indicators = Indicators::EntryAndKey) {
  const auto is_indicator = [indicators](char c) {
    return c == '-' || c == '?' || (c == ':' && indicators == Indicators::WithValue);
  };
  std::size_t at = indentation_of(line);
  while (at + 1 < line.size() && is_indicator(line[at]) && is_blank(line[at + 1])) {
    ++at;
    while (at < line.size() && line[at] == ' ') ++at;
  }
  return at;
}

// The characters of an anchor's name.
bool is_name_byte(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_';
}

// Whether a line begins with "---" or "..." (`marker`, or either) and a blank
// or its end.
bool is_document_marker(std::string_view line, std::string_view marker = {}) {
  const bool marked = marker.empty() ? line.starts_with("---") || line.starts_with("...")
                                     : line.starts_with(marker);
  return marked && (line.size() == 3 || is_blank_or_break(line[3]));
}

// What a rough look at the text tells of each byte: whether it stands inside
// brackets outside quotes and comments, and whether in a comment. The look
// knows where a token may begin, so that a quote or a bracket inside a plain
// scalar ("a\"b", "t{") opens nothing, and passes over a block scalar's lines.
struct FlowView {
  std::vector<bool> in_flow;
  std::vector<bool> in_brackets;  // quotes and comments too
  std::vector<bool> in_comment;
  // Inside brackets, where a token begins: after "[", "{", ",", a value
  // indicator, properties or an anchor's name; not inside a plain scalar, nor
  // the ":" right after a quoted scalar or a closing bracket.
  std::vector<bool> begins_token;
  std::vector<std::size_t> depth;  // brackets open after the byte
  std::size_t deepest = 0;
};

FlowView flow_view_of(std::string_view text) {
  FlowView view;
  view.in_flow.assign(text.size(), false);
  view.in_brackets.assign(text.size(), false);
  view.in_comment.assign(text.size(), false);
  view.begins_token.assign(text.size(), false);
  view.depth.assign(text.size(), 0);
  std::size_t depth = 0;
  char quote = 0;
  bool comment = false;
  bool plain = false;
  bool word = false;          // a property or an alias
  bool word_is_name = false;  // an anchor's or an alias's
  bool token_may_begin = true;
  bool escaped = false;
  // A ":" right after a quoted scalar or a closing bracket is a value indicator.
  bool after_json_node = false;
  std::size_t line_indentation = indentation_of(text);
  std::size_t plain_line_indentation = 0;
  // No node has begun in the document but properties: a plain scalar there
  // is the document's own node.
  bool root_may_follow = true;
  bool plain_is_root = false;
  bool plain_first_on_line = false;
  std::size_t line_content = line_indentation;  // where the line's content begins
  // The indentation of the line of a block scalar's header, while its lines
  // last (kDocumentNode for the document's own node), and while its header
  // stands on the line.
  constexpr std::size_t kNoBlockScalar = std::string_view::npos;
  constexpr std::size_t kDocumentNode = kNoBlockScalar - 1;
  std::size_t block_scalar_parent = kNoBlockScalar;
  std::size_t header_parent = kNoBlockScalar;
  // The spaces that begin the line after the break at `at`.
  const auto next_indentation = [&](std::size_t at) {
    const std::size_t start =
        text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n' ? at + 2 : at + 1;
    return indentation_of(text.substr(std::min(start, text.size())));
  };
  // The spaces that begin the next line after the break at `at` that holds
  // more than blanks.
  const auto next_content_indentation = [&](std::size_t at) {
    std::size_t start = at;
    while (start < text.size() && is_blank_or_break(text[start])) {
      if (is_break(text[start])) at = start;
      ++start;
    }
    return next_indentation(at);
  };
  const auto ends_indicator = [&](std::size_t at) {
    return at + 1 >= text.size() || is_blank_or_break(text[at + 1]) ||
           (depth > 0 && is_flow_indicator(text[at + 1]));
  };
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    const char before = at == 0 ? '\n' : text[at - 1];
    const bool line_starts = before == '\n' || (before == '\r' && c != '\n');
    if (comment && is_break(c)) comment = false;
    if (block_scalar_parent != kNoBlockScalar && line_starts) {
      // A block scalar's lines: blank ones, and those indented further than
      // the line of its header (any but a document marker for the document's
      // own node).
      std::size_t end = at;
      while (end < text.size() && !is_break(text[end])) ++end;
      const std::string_view line = text.substr(at, end - at);
      const bool blank = std::all_of(line.begin(), line.end(), is_blank);
      const bool inside = block_scalar_parent == kDocumentNode
                              ? !is_document_marker(line)
                              : indentation_of(line) > block_scalar_parent;
      if (!blank && !inside) {
        block_scalar_parent = kNoBlockScalar;
      } else if (end > at) {
        at = end - 1;
        continue;
      }
    }
    if (quote == 0 && is_break(before) && is_document_marker(text.substr(at))) {
      // "---" or "...": a document begins or ends.
      plain = false;
      word = false;
      comment = false;
      token_may_begin = true;
      root_may_follow = true;
      at += 2;
      continue;
    }
    if (comment) {
      // to the line's end
    } else if (quote != 0) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\' && quote == '"') {
        escaped = true;
      } else if (c == '\'' && quote == '\'' && at + 1 < text.size() && text[at + 1] == '\'') {
        escaped = true;
      } else if (c == quote) {
        quote = 0;
        after_json_node = true;
      }
    } else if (is_break(c)) {
      if (word) token_may_begin = true;
      word = false;
      if (header_parent != kNoBlockScalar) {
        block_scalar_parent = header_parent;
        header_parent = kNoBlockScalar;
        plain = false;
      }
      // In a block, a plain scalar goes on to a line indented further than the
      // line it begins on, or as far when it begins that line; the document's
      // own node to any line.
      const std::size_t next = next_content_indentation(at);
      if (depth == 0 && !(plain && (plain_is_root || next > plain_line_indentation ||
                                    (plain_first_on_line && next == plain_line_indentation)))) {
        plain = false;
        token_may_begin = true;
      }
      line_indentation = next_indentation(at);
      line_content =
          at + 1 + line_indentation + (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n');
    } else if (is_blank(c)) {
      if (word) token_may_begin = true;
      word = false;
    } else if (c == '#' && is_blank_or_break(before)) {
      comment = true;
      plain = false;
    } else if (word && !(depth > 0 && is_flow_indicator(c)) && (!word_is_name || is_name_byte(c))) {
      // the rest of a property or of an anchor's or alias's name
    } else if (plain && !(depth > 0 && is_flow_indicator(c)) && !(c == ':' && ends_indicator(at))) {
      // the rest of a plain scalar
    } else {
      const bool ends_plain = plain;
      plain = false;
      word = false;
      const bool json_value = after_json_node && c == ':';
      view.begins_token[at] = depth > 0 && !ends_plain && !json_value;
      after_json_node = false;
      const bool may_be_root = root_may_follow;
      root_may_follow = false;
      if (c == '[' || c == '{') {
        ++depth;
        view.deepest = std::max(view.deepest, depth);
        token_may_begin = true;
      } else if (c == ']' || c == '}') {
        if (depth > 0) --depth;
        token_may_begin = false;
        after_json_node = true;
      } else if (c == ',' || json_value ||
                 ((c == ':' || c == '-' || c == '?') && ends_indicator(at))) {
        token_may_begin = true;
      } else if (!token_may_begin) {
        plain = true;
        plain_is_root = false;
        plain_first_on_line = false;
        plain_line_indentation = line_indentation;
      } else if (c == '\'' || c == '"') {
        quote = c;
        token_may_begin = false;
      } else if ((c == '|' || c == '>') && depth == 0) {
        // A block scalar's header: its lines follow from the next line on.
        header_parent = may_be_root ? kDocumentNode : line_indentation;
        token_may_begin = false;
        plain = true;  // the rest of the header
      } else if (c == '&' || c == '!' || c == '*') {
        word = true;
        word_is_name = c != '!';
        token_may_begin = false;
        root_may_follow = may_be_root && c != '*';
      } else {
        plain = true;
        plain_is_root = may_be_root;
        plain_first_on_line = at == line_content;
        plain_line_indentation = line_indentation;
        token_may_begin = false;
      }
    }
    view.in_flow[at] = depth > 0 && quote == 0 && !comment;
    view.in_brackets[at] = depth > 0;
    view.in_comment[at] = comment;
    view.depth[at] = depth;
  }
  return view;
}

bool contains(std::string_view text, std::string_view piece) {
  return text.find(piece) != std::string_view::npos;
}

// ---- Predicates ---------------------------------------------------------------------

// A tab first on a line (after spaces), or after a "-", "?" or ":" there.
bool has_tab_where_key_may_begin(std::string_view text) {
  for (const std::string_view line : lines_of(text)) {
    std::size_t at = indentation_of(line);
    for (;;) {
      if (at < line.size() && line[at] == '\t') return true;
      if (at + 1 >= line.size() || (line[at] != '-' && line[at] != '?' && line[at] != ':') ||
          !is_blank(line[at + 1])) {
        break;
      }
      ++at;
      while (at < line.size() && line[at] == ' ') ++at;
    }
  }
  return false;
}

// Whether a word is a node property: a tag, or an anchor, whose name holds
// ASCII letters, digits, "-" and "_".
bool is_property(std::string_view word) {
  if (word.starts_with('!')) return true;
  return word.size() > 1 && word[0] == '&' &&
         std::all_of(word.begin() + 1, word.end(), is_name_byte);
}

std::string_view last_word_of(std::string_view line) {
  const std::size_t blank = line.find_last_of(" \t");
  return blank == std::string_view::npos ? line : line.substr(blank + 1);
}

bool ends_with_indicator(std::string_view line) {
  if (line.ends_with(':')) return true;
  if (!line.ends_with('-') && !line.ends_with('?')) return false;
  return line.size() == 1 || is_blank(line[line.size() - 2]);
}

std::string_view without_last_word(std::string_view line) {
  line.remove_suffix(last_word_of(line).size());
  while (!line.empty() && is_blank(line.back())) line.remove_suffix(1);
  return line;
}

// Whether a line holds node properties alone ("!tag", "&anchor").
bool holds_properties_alone(std::string_view line) {
  for (std::string_view rest = without_comment(line); !rest.empty();
       rest = without_last_word(rest)) {
    if (!is_property(last_word_of(rest))) return false;
  }
  return indentation_of(line) < line.size();
}

// The columns of the nodes a line may leave empty at its end: after "key:",
// "?" or "-", each perhaps with properties after it. A tag may end in ":",
// so "- !x:" leaves the entry empty, or a value of the key "!x".
std::vector<std::size_t> columns_of_empty_nodes(std::string_view line) {
  std::vector<std::size_t> columns;
  for (std::string_view rest = without_comment(line); !rest.empty();
       rest = without_last_word(rest)) {
    if (rest.ends_with(':')) {
      columns.push_back(node_start_of(rest, Indicators::WithValue));
    } else if (ends_with_indicator(rest)) {
      columns.push_back(rest.size() - 1);
    }
    if (!is_property(last_word_of(rest))) break;
  }
  return columns;
}

// A line that leaves a value, key or entry empty, and the next line with
// content but for properties at the column of that node.
bool has_node_after_empty_one_at_its_column(std::string_view text) {
  const std::vector<std::string_view> lines = lines_of(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::vector<std::size_t> columns = columns_of_empty_nodes(lines[i]);
    if (columns.empty()) continue;
    std::size_t next = i + 1;
    while (next < lines.size() &&
           (is_blank_line(lines[next]) || holds_properties_alone(lines[next]))) {
      ++next;
    }
    if (next < lines.size() &&
        std::find(columns.begin(), columns.end(), indentation_of(lines[next])) != columns.end()) {
      return true;
    }
  }
  return false;
}

bool has_unicode_line_separator(std::string_view text) {
  return contains(text, "\xC2\x85") || contains(text, "\xE2\x80\xA8") ||
         contains(text, "\xE2\x80\xA9");
}

// A C0 control other than tab, line feed and carriage return; DEL; a C1
// control other than U+0085; U+FFFE or U+FFFF.
bool has_control_character(std::string_view text) {
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto c = static_cast<unsigned char>(text[at]);
    if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7F) return true;
    if (c == 0xC2 && at + 1 < text.size()) {
      const auto next = static_cast<unsigned char>(text[at + 1]);
      if (next >= 0x80 && next <= 0x9F && next != 0x85) return true;
    }
  }
  return contains(text, "\xEF\xBF\xBE") || contains(text, "\xEF\xBF\xBF");
}

bool has_byte_order_mark(std::string_view text) {
  return contains(text, "\xEF\xBB\xBF");
}

bool has_escaped_single_quote(std::string_view text) {
  return contains(text, "\\'");
}

bool has_escaped_slash(std::string_view text) {
  return contains(text, "\\/");
}

// The name of each directive line ("%NAME ..." first on a line).
std::vector<std::string_view> directive_names_of(std::string_view text) {
  std::vector<std::string_view> names;
  for (const std::string_view line : lines_of(text)) {
    if (!line.starts_with('%')) continue;
    std::size_t end = 1;
    while (end < line.size() && !is_blank(line[end])) ++end;
    names.push_back(line.substr(1, end - 1));
  }
  return names;
}

bool has_directive_of_other_name(std::string_view text) {
  for (const std::string_view name : directive_names_of(text)) {
    if (name != "YAML" && name != "TAG") return true;
  }
  return false;
}

bool has_yaml_directive_of_other_version(std::string_view text) {
  for (const std::string_view line : lines_of(text)) {
    if (!line.starts_with("%YAML")) continue;
    const std::string_view version = without_comment(line.substr(5));
    if (version != " 1.1" && version != " 1.2") return true;
  }
  return false;
}

bool has_repeated_directive(std::string_view text) {
  std::size_t yaml_lines = 0;
  std::vector<std::string_view> handles;
  for (const std::string_view line : lines_of(text)) {
    if (line.starts_with("%YAML")) ++yaml_lines;
    if (!line.starts_with("%TAG ")) continue;
    std::string_view handle = line.substr(5);
    while (!handle.empty() && is_blank(handle.front())) handle.remove_prefix(1);
    handle = handle.substr(0, std::min(handle.find(' '), handle.size()));
    for (const std::string_view seen : handles) {
      if (seen == handle) return true;
    }
    handles.push_back(handle);
  }
  return yaml_lines > 1;
}

// A tag handle "!name!" or "!!", written on a node or declared by "%TAG".
bool has_named_tag_handle(std::string_view text) {
  for (std::size_t at = text.find('!'); at != std::string_view::npos; at = text.find('!', at + 1)) {
    std::size_t end = at + 1;
    while (end < text.size() && (std::isalnum(static_cast<unsigned char>(text[end])) ||
                                 text[end] == '-' || text[end] == '_')) {
      ++end;
    }
    if (end < text.size() && text[end] == '!') return true;
  }
  return false;
}

// A tag ("!" first in a token, or right after a ":") with a "," right after
// it.
bool has_tag_before_comma(std::string_view text) {
  for (std::size_t at = text.find('!'); at != std::string_view::npos; at = text.find('!', at + 1)) {
    const char before = at == 0 ? ' ' : text[at - 1];
    if (!is_blank_or_break(before) && !is_flow_indicator(before) && before != ':') continue;
    std::size_t end = at + 1;
    while (end < text.size() && !is_blank_or_break(text[end]) && text[end] != ',') ++end;
    if (end < text.size() && text[end] == ',') return true;
  }
  return false;
}

// A "%" line after a line of a document's content, with no "..." between.
bool has_directive_in_unended_document(std::string_view text) {
  bool in_content = false;
  for (const std::string_view line : lines_of(text)) {
    if (line.starts_with('%')) {
      if (in_content) return true;
    } else if (is_document_marker(line, "...")) {
      in_content = false;
    } else if (!is_blank_line(line)) {
      in_content = true;
    }
  }
  return false;
}

// A ":" that begins a line's node (after its indentation and indicators)
// before a blank or the line's end.
bool has_value_with_empty_key(std::string_view text) {
  for (const std::string_view line : lines_of(text)) {
    const std::size_t at = node_start_of(line);
    if (at < line.size() && line[at] == ':' && (at + 1 == line.size() || is_blank(line[at + 1]))) {
      return true;
    }
  }
  return false;
}

// Inside brackets, a ":" where a token begins, or one right before a flow
// indicator or "?".
bool has_flow_colon_libyaml_refuses(std::string_view text) {
  const FlowView view = flow_view_of(text);
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (!view.in_flow[at] || text[at] != ':') continue;
    if (view.begins_token[at]) return true;
    if (at + 1 < text.size() && (is_flow_indicator(text[at + 1]) || text[at + 1] == '?')) {
      return true;
    }
  }
  return false;
}

// Inside braces or brackets, a line break between an entry's start and its
// ":", nested collections in the entry included.
bool has_flow_key_over_lines(std::string_view text) {
  const FlowView view = flow_view_of(text);
  std::size_t breaks = 0;
  std::vector<std::size_t> breaks_at_entry_start;  // by depth
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (view.in_brackets[at] && is_break(c)) ++breaks;
    if (!view.in_flow[at]) continue;
    const std::size_t depth = view.depth[at];
    if (c == '{' || c == '[') {
      breaks_at_entry_start.resize(depth + 1);
      breaks_at_entry_start[depth] = breaks;
    } else if (c == ',' && depth < breaks_at_entry_start.size()) {
      breaks_at_entry_start[depth] = breaks;
    } else if (c == ':' && depth < breaks_at_entry_start.size() &&
               breaks > breaks_at_entry_start[depth]) {
      return true;
    }
  }
  return false;
}

// Inside brackets, a "?" that begins a token before something other than a
// blank.
bool has_flow_question_mark_before_non_blank(std::string_view text) {
  const FlowView view = flow_view_of(text);
  for (std::size_t at = 0; at + 1 < text.size(); ++at) {
    if (view.begins_token[at] && text[at] == '?' && !is_blank_or_break(text[at + 1])) return true;
  }
  return false;
}

// Inside brackets, a "?" with only blanks and comments between it and a ":", a "," or a
// closing bracket.
bool has_flow_question_mark_without_key(std::string_view text) {
  const FlowView view = flow_view_of(text);
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (!view.in_flow[at] || text[at] != '?') continue;
    // White space and comments may stand between the "?" and what follows.
    std::size_t next = at + 1;
    for (;;) {
      while (next < text.size() && is_blank_or_break(text[next])) ++next;
      if (next == at + 1 || next == text.size() || text[next] != '#') break;
      while (next < text.size() && !is_break(text[next])) ++next;
    }
    if (next > at + 1 && next < text.size() &&
        (text[next] == ':' || text[next] == ',' || text[next] == ']' || text[next] == '}')) {
      return true;
    }
  }
  return false;
}

// A "#" right after something other than a blank, outside quotes.
bool has_comment_sign_after_token(std::string_view text) {
  for (const std::string_view line : lines_of(text)) {
    for (std::size_t at = 1; at < line.size(); ++at) {
      if (line[at] == '#' && !is_blank(line[at - 1])) return true;
    }
  }
  return false;
}

// A "..." line with no document before it: only blank lines and comments.
bool has_document_end_before_any_document(std::string_view text) {
  for (const std::string_view line : lines_of(text)) {
    if (line.starts_with("...")) return true;
    if (!is_blank_line(line)) return false;
  }
  return false;
}

// A document's own node a block scalar (its header first on its line, or
// after "---" and properties), and a later line with content at column 0.
bool has_document_block_scalar_at_column_zero(std::string_view text) {
  bool at_root = true;
  bool in_root_scalar = false;
  for (std::string_view line : lines_of(text)) {
    if (is_document_marker(line, "---")) {
      at_root = true;
      in_root_scalar = false;
      line.remove_prefix(3);
      while (!line.empty() && is_blank(line.front())) line.remove_prefix(1);
    } else if (is_document_marker(line, "...")) {
      at_root = false;
      in_root_scalar = false;
      continue;
    } else if (in_root_scalar && !line.empty() && !is_blank(line[0])) {
      return true;
    }
    if (!at_root || is_blank_line(line) || (line.starts_with('%') && !in_root_scalar)) continue;
    std::size_t at = indentation_of(line);
    while (at < line.size() && (line[at] == '!' || line[at] == '&')) {
      while (at < line.size() && !is_blank(line[at])) ++at;
      while (at < line.size() && is_blank(line[at])) ++at;
    }
    if (holds_properties_alone(line)) continue;
    at_root = false;
    in_root_scalar =
        is_block_scalar_header(line.substr(at)) && (line[at] == '|' || line[at] == '>');
  }
  return false;
}

// A line inside brackets left of or at the column of the node on the line
// they opened on.
bool has_flow_line_at_block_column(std::string_view text) {
  const FlowView view = flow_view_of(text);
  std::size_t opening_indentation = 0;
  std::size_t line_start = 0;
  for (const std::string_view line : lines_of(text)) {
    line_start = static_cast<std::size_t>(line.data() - text.data());
    const bool open_at_start = line_start > 0 && view.in_brackets[line_start - 1];
    const std::size_t line_end = line_start + line.size();
    const bool open_at_end = line_end > 0 && view.in_brackets[line_end - 1];
    if (open_at_start && !is_blank_line(line) && indentation_of(line) <= opening_indentation) {
      return true;
    }
    if (!open_at_start && open_at_end)
      opening_indentation = node_start_of(line, Indicators::WithValue);
  }
  return false;
}

// Inside brackets, a line of blanks, or of blanks and a comment, that holds
// a tab before its comment.
bool has_blank_line_with_tab_in_brackets(std::string_view text) {
  const FlowView view = flow_view_of(text);
  for (const std::string_view line : lines_of(text)) {
    const auto start = static_cast<std::size_t>(line.data() - text.data());
    const std::string_view blanks = line.substr(0, std::min(line.find('#'), line.size()));
    if (start > 0 && view.in_brackets[start - 1] && contains(blanks, "\t") &&
        std::all_of(blanks.begin(), blanks.end(), is_blank)) {
      return true;
    }
  }
  return false;
}

// Inside brackets, a "|" or ">" where a token begins.
bool has_flow_block_scalar_indicator(std::string_view text) {
  const FlowView view = flow_view_of(text);
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (view.begins_token[at] && (text[at] == '|' || text[at] == '>')) return true;
  }
  return false;
}

// Inside brackets, a "-" before a blank, a "," or a closing bracket.
bool has_flow_dash_alone(std::string_view text) {
  const FlowView view = flow_view_of(text);
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (!view.in_flow[at] || text[at] != '-') continue;
    if (at + 1 == text.size() || is_blank_or_break(text[at + 1]) || text[at + 1] == ',' ||
        text[at + 1] == ']' || text[at + 1] == '}') {
      return true;
    }
  }
  return false;
}

// A block scalar header, lines of spaces alone, then a comment line less
// indented than the longest of them.
bool has_block_scalar_comment_under_deeper_empty_lines(std::string_view text) {
  const std::vector<std::string_view> lines = lines_of(text);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (!is_block_scalar_header(lines[i])) continue;
    std::size_t deepest = 0;
    for (std::size_t next = i + 1; next < lines.size(); ++next) {
      const std::string_view line = lines[next];
      const std::size_t indentation = indentation_of(line);
      if (indentation == line.size()) {
        deepest = std::max(deepest, indentation);
        continue;
      }
      if (line[indentation] == '#' && indentation < deepest) return true;
      break;
    }
  }
  return false;
}

// After a block scalar header, a line of spaces and then a tab.
bool has_tab_after_block_scalar_indentation(std::string_view text) {
  bool after_header = false;
  for (const std::string_view line : lines_of(text)) {
    const std::size_t indentation = indentation_of(line);
    if (after_header && indentation < line.size() && line[indentation] == '\t') return true;
    if (is_block_scalar_header(line)) after_header = true;
  }
  return false;
}

bool has_block_scalar_indicator(std::string_view text) {
  return contains(text, "|") || contains(text, ">");
}

// 256 brackets open, and closed.
constexpr std::string_view kDeepFlowNesting =
    "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
    "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
    "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
    "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["
    "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
    "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
    "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]"
    "]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]";
static_assert(kDeepFlowNesting.size() == 512);

// More than 255 brackets open at once, or 2000 indicators that may each open
// a block collection.
bool has_deep_nesting(std::string_view text) {
  if (flow_view_of(text).deepest > 255) return true;
  std::size_t indicators = 0;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if ((c == '-' || c == '?' || c == ':') &&
        (at + 1 == text.size() || is_blank_or_break(text[at + 1]))) {
      ++indicators;
    }
  }
  return indicators >= 2000;
}

}  // namespace

// ---- What libyaml reads as we read the text --------------------------------------

// The text with a final line break, for one that ends without.
std::optional<std::string> with_final_line_break(std::string_view text,
                                                 const Reading& /*libyaml*/) {
  if (text.ends_with('\n') || text.ends_with('\r')) return std::nullopt;
  return std::string(text) + "\n";
}

// The text with the key that libyaml found no ":" for moved one column on,
// off the column of the node left empty before it.
std::optional<std::string> with_key_indented_further(std::string_view text,
                                                     const Reading& libyaml) {
  if (!libyaml.context_start || *libyaml.context_start > text.size()) return std::nullopt;
  std::string moved(text);
  moved.insert(*libyaml.context_start, 1, ' ');
  return moved;
}

std::span<const IntendedDifference> intended_differences() {
  using enum Parting;
  static const std::vector<IntendedDifference> rows = {
      // Our rules.
      {"tab where a key may begin",
       has_tab_where_key_may_begin,
       {OnlyOursAccepts},
       {},
       {"found character that cannot start any token"},
       nullptr,
       R"(a tab where a key may begin starts a plain scalar; libyaml takes no token from it)",
       "- \ta\n"},
      {"node after an empty one at its column",
       has_node_after_empty_one_at_its_column,
       {OnlyOursAccepts},
       {},
       {"could not find expected ':'"},
       with_key_indented_further,
       R"(after a value, key or entry ("key:", "?", "-") that its line leaves empty but for properties, a node on the next line at the same column is that value, key or entry, not a new key)",
       "key:\nvalue\n"},
      {"U+0085, U+2028 and U+2029",
       has_unicode_line_separator,
       {OnlyOursAccepts, OnlyLibyamlAccepts, TreesDiffer},
       {},
       {},
       nullptr,
       R"(U+0085, U+2028 and U+2029 are characters of the text, where libyaml breaks the line)",
       "a: b\xE2\x80\xA8 c\n"},
      {"control characters",
       has_control_character,
       {OnlyOursAccepts},
       {},
       {"control characters are not allowed"},
       nullptr,
       R"(every character but NUL is a character of the text; libyaml refuses control characters)",
       "a: \x01\n"},
      {"byte order mark after the start",
       has_byte_order_mark,
       {OnlyOursAccepts, OnlyLibyamlAccepts, TreesDiffer},
       {},
       {},
       nullptr,
       R"(a byte order mark is passed over only at the start of the text; libyaml passes one over at the start of any line)",
       "\xEF\xBB\xBF\xEF\xBB\xBF"
       "a\n"},
      {"escaped single quote",
       has_escaped_single_quote,
       {OnlyOursAccepts},
       {},
       {"found unknown escape character"},
       nullptr,
       R"("\'" is in our escape set)",
       "\"\\'\"\n"},
      {"escaped slash",
       has_escaped_slash,
       {OnlyLibyamlAccepts},
       {"while parsing a quoted scalar, found unknown escape character"},
       {},
       nullptr,
       R"("\/" is not in our escape set)",
       "\"\\/\"\n"},
      {"directive of another name",
       has_directive_of_other_name,
       {OnlyOursAccepts},
       {},
       {"found unknown directive name"},
       nullptr,
       R"(directives change nothing: one of any other name is passed over)",
       "%FOO bar\n--- a\n"},
      {"%YAML of another version",
       has_yaml_directive_of_other_version,
       {OnlyOursAccepts},
       {},
       {"found incompatible YAML document"},
       nullptr,
       R"(directives change nothing: the %YAML version is compared with nothing)",
       "%YAML 2.0\n--- a\n"},
      {"repeated directive",
       has_repeated_directive,
       {OnlyOursAccepts},
       {},
       {"found duplicate %YAML directive", "found duplicate %TAG directive"},
       nullptr,
       R"(directives change nothing: a repeated one is not checked)",
       "%YAML 1.2\n%YAML 1.2\n--- a\n"},
      {"undefined tag handle",
       has_named_tag_handle,
       {OnlyOursAccepts},
       {},
       {"found undefined tag handle"},
       nullptr,
       R"(directives change nothing: a tag handle needs no %TAG)",
       "!e!x a\n"},
      {"tag before a comma",
       has_tag_before_comma,
       {OnlyLibyamlAccepts},
       {"while scanning a tag, did not find expected whitespace or line break"},
       {},
       nullptr,
       R"(a tag must be followed by a blank or a line break, even before a "," in brackets)",
       "[!!str, a]\n"},
      {"directive in an unended document",
       has_directive_in_unended_document,
       {OnlyLibyamlAccepts},
       {"did not find expected <document start>"},
       {},
       nullptr,
       R"(directive lines stand only before the first document or after "...")",
       "\"a\"\n%YAML 1.2\n--- b\n"},
      {"collections nested too deep",
       has_deep_nesting,
       {OnlyLibyamlAccepts},
       {"recursion limit exceeded"},
       {},
       nullptr,
       R"(flow collections nest at most 255 deep, and at most 2000 collections are open at once)",
       kDeepFlowNesting},
      {"flow line at the block's column",
       has_flow_line_at_block_column,
       {OnlyLibyamlAccepts},
       {"simple key expected", "simple key expect ':'"},
       {},
       nullptr,
       R"(inside brackets an entry at the column of the block around them is a key, and needs its ":" on its line)",
       "a: [b,\nc]\n"},
      {"blank line with a tab in brackets",
       has_blank_line_with_tab_in_brackets,
       {OnlyOursAccepts},
       {},
       {"found a tab character that violates indentation"},
       nullptr,
       R"(inside brackets indentation means nothing: a line of blanks, or of blanks and a comment, may begin with a tab)",
       "a: {b\n\t\n: c}\n"},
      {"block scalar indicator in brackets",
       has_flow_block_scalar_indicator,
       {OnlyOursAccepts},
       {},
       {"found character that cannot start any token"},
       nullptr,
       R"(inside brackets "|" and ">" begin plain scalars)",
       "[>a]\n"},
      {"dash alone in brackets",
       has_flow_dash_alone,
       {OnlyLibyamlAccepts},
       {"\"-\" is only valid inside a block"},
       {},
       nullptr,
       R"(inside brackets a "-" before a blank, a "," or a bracket is no entry and no plain scalar)",
       "[-]\n"},

      // YAML read otherwise by libyaml.
      {"value with an empty key",
       has_value_with_empty_key,
       {OnlyOursAccepts},
       {},
       {"did not find expected key"},
       nullptr,
       R"(a ":" with no key before it begins an entry whose key is empty; libyaml expects a key)",
       ": a\n"},
      {"colon in brackets",
       has_flow_colon_libyaml_refuses,
       {OnlyOursAccepts, OnlyLibyamlAccepts, TreesDiffer},
       {},
       {},
       nullptr,
       R"(inside brackets a ":" may begin a plain scalar or an entry with an empty key, and end a plain scalar before a flow indicator; libyaml takes a ":" that begins a token there for a value)",
       "[:x]\n"},
      {"flow key over lines",
       has_flow_key_over_lines,
       {OnlyOursAccepts},
       {},
       {"did not find expected ',' or '}'"},
       nullptr,
       R"(inside braces a key may go on to a later line, its ":" too; libyaml ends the key at the break)",
       "{a\n: b}\n"},
      {"question mark in brackets",
       has_flow_question_mark_before_non_blank,
       {TreesDiffer, OnlyOursAccepts, OnlyLibyamlAccepts},
       {},
       {},
       nullptr,
       R"(inside brackets a "?" before a non-blank begins a plain scalar; libyaml takes it for a key)",
       "[?x]\n"},
      {"pair without a key in square brackets",
       has_flow_question_mark_without_key,
       {OnlyOursAccepts, OnlyLibyamlAccepts, TreesDiffer},
       {},
       {},
       nullptr,
       R"(inside square brackets a "?" with no key after it begins a pair whose key is empty; libyaml loses the pair's end and reads on from there)",
       "[? , a]\n"},
      {"comment sign after a token",
       has_comment_sign_after_token,
       {OnlyLibyamlAccepts},
       {"unexpected character: `#'",
        "while scanning a block scalar, did not find expected comment or line break",
        "while scanning a directive, did not find expected comment or line break"},
       {},
       nullptr,
       R"(a comment needs white space before it; libyaml begins one at a "#" right after a token)",
       "[a]#b\n"},
      {"document end with no document",
       has_document_end_before_any_document,
       {OnlyOursAccepts},
       {},
       {"did not find expected node content"},
       nullptr,
       R"(a "..." with no document before it ends none; libyaml expects a node there)",
       "...\n"},
      {"block scalar of a document at column 0",
       has_document_block_scalar_at_column_zero,
       {OnlyOursAccepts, TreesDiffer},
       {},
       {},
       nullptr,
       R"(a block scalar that is the document's own node takes lines at column 0; libyaml ends it there)",
       "--- >\na\n"},
      {"block scalar comment under deeper empty lines",
       has_block_scalar_comment_under_deeper_empty_lines,
       {OnlyLibyamlAccepts},
       {"while scanning a block scalar, did not find expected comment or line break"},
       {},
       nullptr,
       R"(a block scalar's leading empty lines may hold no more spaces than its first line that is not empty)",
       "a: >\n   \n # b\n"},

      // libyaml's own readings.
      {"tab after a block scalar's indentation",
       has_tab_after_block_scalar_indentation,
       {OnlyOursAccepts},
       {},
       {"found a tab character where an indentation space is expected"},
       nullptr,
       R"(a tab after a block scalar's indentation is content; libyaml takes it for indentation while the indentation is not yet known)",
       "a: |\n \tb\n"},
      {"block scalar at the end of the text",
       has_block_scalar_indicator,
       {},
       {},
       {},
       with_final_line_break,
       R"(a text that ends in a block scalar without a line break reads as it does with one; libyaml drops the last line's break)",
       "a: |+\n  b"},
  };
  return rows;
}

}  // namespace wexmoor::test_helpers
