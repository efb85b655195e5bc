#include "cli/base/url_secrets.h"

#include <cctype>

namespace cli {
namespace {

constexpr char kHidden[] = "\xE2\x80\xA6";  // …

bool IsSchemeChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' || c == '.';
}

// Where the URL that starts at begin ends in text: at a space, a quote or ": " (a message's
// next part), or the text's end.
std::size_t UrlEnd(const std::string& text, std::size_t begin) {
  std::size_t at = begin;
  while (at < text.size()) {
    const char c = text[at];
    if (std::isspace(static_cast<unsigned char>(c)) != 0 || c == '"' || c == '\'') break;
    if (c == ':' && at + 1 < text.size() && text[at + 1] == ' ') break;
    ++at;
  }
  return at;
}

// The URL text[begin, end) with its secrets hidden.
std::string Hidden(const std::string& url) {
  const std::size_t authority = url.find("://") + 3;
  std::size_t path = url.find_first_of("/?#", authority);
  if (path == std::string::npos) path = url.size();
  std::string out = url.substr(0, authority);
  const std::size_t at = url.rfind('@', path);
  out += at != std::string::npos && at >= authority ? kHidden + url.substr(at, path - at)
                                                    : url.substr(authority, path - authority);
  const std::size_t query = url.find_first_of("?#", path);
  if (query == std::string::npos) return out + url.substr(path);
  return out + url.substr(path, query - path + 1) + kHidden;
}

}  // namespace

bool IsUrl(const std::string& path) {
  const std::size_t colon = path.find("://");
  if (colon == std::string::npos || colon == 0) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    if (!IsSchemeChar(path[i])) return false;
  }
  return std::isalpha(static_cast<unsigned char>(path[0])) != 0;
}

std::string HideUrlSecrets(std::string text) {
  for (std::size_t mark = text.find("://"); mark != std::string::npos;
       mark = text.find("://", mark + 1)) {
    std::size_t begin = mark;
    while (begin > 0 && IsSchemeChar(text[begin - 1])) --begin;
    if (begin == mark || std::isalpha(static_cast<unsigned char>(text[begin])) == 0) continue;
    const std::size_t end = UrlEnd(text, mark + 3);
    const std::string hidden = Hidden(text.substr(begin, end - begin));
    text.replace(begin, end - begin, hidden);
    mark = begin + hidden.size() - 1;
  }
  return text;
}

std::string HidePathSecrets(const std::string& path) { return IsUrl(path) ? Hidden(path) : path; }

std::string WithoutQuery(const std::string& path) {
  if (!IsUrl(path)) return path;
  return path.substr(0, path.find_first_of("?#", path.find("://") + 3));
}

}  // namespace cli
