/*
 * Scans label markup once from left to right and builds rich text, replacing recognised tags with
 * HTML and copying the stretches between them out escaped. A tag counts only when its name, and
 * for links and colours its argument, passes the checks in the anonymous namespace; a rejected tag
 * stays in the plain stretch and is escaped with it. A stack of open tags keeps the output
 * properly nested.
 */
#include "core/ucMarkup.h"

#include <cctype>
#include <vector>

namespace zuv {
namespace {

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

bool SafeAddress(std::string_view a) {
  if (!(StartsWithNoCase(a, "mailto:") || StartsWithNoCase(a, "http://") || StartsWithNoCase(a, "https://")))
    return false;
  // The whole address is checked, not just its scheme, because it ends up inside a quoted href
  // attribute: one quote, angle bracket, backslash, space or control character rejects it.
  for (unsigned char c : a)
    if (c <= ' ' || c == '"' || c == '<' || c == '>' || c == '\'' || c == '\\' || c == 0x7F) return false;
  return true;
}

bool SafeColour(std::string_view c) {
  // The length test comes first, so c[0] is never read from an empty argument.
  if (c.size() != 4 && c.size() != 7) return false;
  if (c[0] != '#') return false;
  for (std::size_t i = 1; i < c.size(); ++i)
    if (!std::isxdigit(static_cast<unsigned char>(c[i]))) return false;
  return true;
}

enum class Tag { bold, url, colour };

}  // namespace

std::string EscapeRichText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      // "\r\n" counts as one line break: the '\n' is skipped here, or it would add a second <br>.
      case '\r':
        if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        out += "<br>";
        break;
      case '\n': out += "<br>"; break;
      default: out += c;
    }
  }
  return out;
}

std::string MarkupToRichText(std::string_view markup) {
  std::string out;
  std::vector<Tag> open;
  std::size_t plainFrom = 0;
  auto flush = [&](std::size_t to) {
    out += EscapeRichText(markup.substr(plainFrom, to - plainFrom));
  };
  std::size_t i = 0;
  while (i < markup.size()) {
    if (markup[i] != '[') {
      ++i;
      continue;
    }
    const std::size_t close = markup.find(']', i);
    // Without a further ']' no later tag can be complete, so the flush after the loop writes the
    // rest as plain text.
    if (close == std::string_view::npos) break;
    const std::string_view tag = markup.substr(i + 1, close - i - 1);
    std::string html;
    bool known = true;
    if (StartsWithNoCase(tag, "B") && tag.size() == 1) {
      open.push_back(Tag::bold);
      html = "<b>";
    } else if (StartsWithNoCase(tag, "URL=") && SafeAddress(tag.substr(4))) {
      open.push_back(Tag::url);
      html = "<a href=\"" + EscapeRichText(tag.substr(4)) + "\">";
    } else if (StartsWithNoCase(tag, "COLOR=") && SafeColour(tag.substr(6))) {
      open.push_back(Tag::colour);
      html = "<span style=\"color:" + std::string(tag.substr(6)) + "\">";
    } else if (tag.size() > 1 && tag[0] == '/') {
      const std::string_view name = tag.substr(1);
      Tag t{};
      if (name.size() == 1 && StartsWithNoCase(name, "B")) t = Tag::bold;
      else if (name.size() == 3 && StartsWithNoCase(name, "URL")) t = Tag::url;
      else if (name.size() == 5 && StartsWithNoCase(name, "COLOR")) t = Tag::colour;
      else known = false;
      // Only the innermost open tag may be closed; anything else is text.
      if (known && !open.empty() && open.back() == t) {
        open.pop_back();
        html = t == Tag::bold ? "</b>" : t == Tag::url ? "</a>" : "</span>";
      } else {
        known = false;
      }
    } else {
      known = false;
    }
    if (!known) {
      // Step over the '[' alone, not the whole bracket, so a tag further inside is still found: in
      // "[x[B]" the text "x[B" is rejected, and the second '[' then opens bold.
      ++i;
      continue;
    }
    flush(i);
    out += html;
    i = close + 1;
    plainFrom = i;
  }
  flush(markup.size());
  // Closes from the innermost outwards: bold with an open link inside ends in "</a></b>".
  while (!open.empty()) {
    const Tag t = open.back();
    open.pop_back();
    out += t == Tag::bold ? "</b>" : t == Tag::url ? "</a>" : "</span>";
  }
  return out;
}

}  // namespace zuv
