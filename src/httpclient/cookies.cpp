/*
 * Turns raw response headers into one cookie text and merges it with the cookies that were sent.
 * collectSetCookies takes the name=value part of each Set-Cookie line. mergeCookies puts the
 * received cookies first, adds each sent cookie whose name was not set again, and then drops empty
 * pieces, values of "deleted" and exact duplicates.
 */
#include "httpclient/cookies.h"

#include <algorithm>
#include <vector>

#include "text/gbk_text.h"
#include "text/placeholders.h"
#include "text/text_between.h"

namespace tavrin {
namespace {

std::vector<std::string> split(const std::string& text, const std::string& separator) {
  std::vector<std::string> items;
  size_t start = 0;
  // Each position found ends one item, and the next item starts after the separator. The text
  // after the last separator becomes the final item, so an empty text yields one empty item.
  for (size_t at : findEachText(text, separator)) {
    items.push_back(text.substr(start, at - start));
    start = at + separator.size();
  }
  items.push_back(text.substr(start));
  return items;
}

std::string join(const std::vector<std::string>& items, const std::string& separator) {
  std::string text;
  for (size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += separator;
    text += items[i];
  }
  return text;
}

// The name is the trimmed text before the first '='; an item with no '=' counts as all name.
std::string cookieName(const std::string& item) { return trimText(item.substr(0, item.find('='))); }

std::string withoutSpaces(std::string text) {
  text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
  return text;
}

}  // namespace

std::string collectSetCookies(const std::string& rawHeaders) {
  std::vector<std::string> items;
  for (const std::string& line : split(rawHeaders, "\r\n")) {
    // The match is case-sensitive and may fall anywhere in the line.
    if (line.find("Set-Cookie") == std::string::npos) continue;
    if (line.find(';') != std::string::npos) {
      // With attributes, only the text between "Set-Cookie:" and the first ';' is kept, so
      // "Set-Cookie: a=1; Path=/" gives "a=1".
      items.push_back(trimText(textBetween(line, "Set-Cookie:", ";")));
    } else {
      items.push_back(trimText(replacePlaceholders(line, {{"Set-Cookie:", ""}})));
    }
  }
  return join(items, "; ");
}

std::string mergeCookies(const std::string& sent, const std::string& received) {
  // Spaces are removed everywhere, including inside values. Received items come first, so a
  // received value replaces a sent one of the same name.
  std::vector<std::string> merged = split(withoutSpaces(received), ";");
  for (const std::string& item : split(withoutSpaces(sent), ";")) {
    std::string name = cookieName(item);
    bool setAgain = std::any_of(merged.begin(), merged.end(),
                                [&](const std::string& other) { return cookieName(other) == name; });
    if (!setAgain) merged.push_back(item);
  }
  std::vector<std::string> kept;
  for (const std::string& item : merged) {
    // An empty piece (an empty text, or ";;") is no cookie.
    if (item.empty()) continue;
    // A cookie whose value is "deleted", such as "sid=deleted", is treated as removed and is not
    // kept.
    bool deleted = item.size() >= 8 && item.compare(item.size() - 8, 8, "=deleted") == 0;
    // Joining by "; " and splitting again at "; " gives back these items.
    if (!deleted && std::find(kept.begin(), kept.end(), item) == kept.end()) kept.push_back(item);
  }
  return join(kept, "; ");
}

}  // namespace tavrin
