// A URL's user name, password and query string (a presigned link's signature) are secrets: every
// text the renderer prints or records shows them as "…".
#pragma once

#include <string>

namespace cli {

// Whether path is a URL (scheme://...) rather than a file name.
bool IsUrl(const std::string& path);

// text with, in every URL it holds, the user-info before '@' and everything after '?' or '#'
// replaced by "…": https://user:key@host/a.mp4?X-Amz-Signature=... is https://…@host/a.mp4?…
std::string HideUrlSecrets(std::string text);

// A path or URL that stands alone (an input, an output): a URL has its secrets hidden however
// it goes on (spaces and quotes too).
std::string HidePathSecrets(const std::string& path);

// A URL without its query and fragment, for naming its output; other paths as they are.
std::string WithoutQuery(const std::string& path);

}  // namespace cli
