// What the server answers: the page's collection API (a run begun with a token of its own, its
// writes by seq, its end) and the page's site, kept in memory so no request names a file on disk.
#pragma once
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "server/committer.h"
#include "server/http.h"

namespace server {

struct site_files {
  std::map<std::string, std::string> files;  // "/index.html" -> its bytes
};
site_files load_site(const std::string& folder);  // empty when there is none

struct board;
struct researcher_logins;

struct api {
  std::shared_ptr<committer> writer;
  site_files site;
  std::shared_ptr<board> watch;  // the researcher's side: reads, progress, event streams
  std::shared_ptr<researcher_logins> logins;
  bool tls = false;  // the login cookie is Secure then
};

std::size_t body_limit(const request& header);
void handle(api& a, request&& r, reply answer);

// Checks of outside names and values, as the API applies them.
bool valid_id(const std::string& text);         // a study, link, run or token: base64url, 1 to 64 characters
bool valid_file_name(const std::string& name);  // UTF-8, no control character, no '/' or '\\', no leading '.'
bool valid_text(const std::string& text, std::size_t most);     // UTF-8 without control characters
std::optional<std::string> url_decoded(std::string_view text);  // %XX and '+' undone; none when broken
bool valid_utf8(const std::string& text);
// The Authorization header's Bearer token; none when there is no such header, or it is not a valid id.
std::optional<std::string> bearer(const request& r);

}  // namespace server
