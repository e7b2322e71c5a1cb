/*
 * Answers one parsed HTTP request, either with a file of the site held in memory or with a call
 * that works on storage. handle picks the route, and the function chosen checks its input and
 * answers bad input itself. Otherwise it submits two closures to the writer: the first works on
 * storage, the second sends the answer once it is known whether the work was committed. They share
 * their result and the request through shared pointers, so r must be read before it is moved into
 * one.
 */
#include "server/api.h"

#include <boost/json.hpp>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "server/board.h"
#include "server/researcher.h"
#include "server/tokens.h"

namespace server {
namespace {

namespace http = boost::beast::http;
namespace json = boost::json;

constexpr std::size_t write_bytes = 4096;  // a record is under 100 bytes, a log line under 4 KB
constexpr std::size_t begin_bytes = 4096;  // a participant of 200 characters, a user agent of 512

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Owns copies of its strings, so it stays usable after the request it was split from has been
// moved away. The query is URL-decoded, the path is not.
struct target {
  std::vector<std::string> path;  // "/api/runs/X/writes" -> api, runs, X, writes
  std::map<std::string, std::string> query;
  bool broken = false;
};
// Empty path segments are dropped, so /api//runs/ gives api, runs. An empty pair counts as an
// entry: seq=1&&file=a has three, and write, which wants exactly two, refuses it.
target split(std::string_view t) {
  target out;
  std::string_view path = t.substr(0, t.find('?')), query = t.find('?') == t.npos ? "" : t.substr(t.find('?') + 1);
  for (std::size_t at = 0; at < path.size();) {
    std::size_t end = path.find('/', at);
    if (end == path.npos) end = path.size();
    if (end > at) out.path.emplace_back(path.substr(at, end - at));
    at = end + 1;
  }
  while (!query.empty()) {
    std::string_view pair = query.substr(0, query.find('&'));
    query = pair.size() == query.size() ? "" : query.substr(pair.size() + 1);
    auto eq = pair.find('=');
    // Decoding comes after the cut at & and =, so an encoded %26 or %3D stays part of its value. A
    // name without = gets an empty value.
    auto key = url_decoded(pair.substr(0, eq)), value = url_decoded(eq == pair.npos ? "" : pair.substr(eq + 1));
    if (!key || !value || !out.query.emplace(*key, *value).second) out.broken = true;  // a name twice is refused
  }
  return out;
}

response text(const request& r, http::status s, std::string body) {
  return make_response(r, s, std::move(body) + "\n");
}
response json_answer(const request& r, http::status s, const json::value& v) {
  return make_response(r, s, json::serialize(v), "application/json");
}
// The page may be served from another origin than the server: the collection API is open to any
// origin, for every write carries its run's token and no cookie is ever involved.
response api_answer(response a) {
  a.set(http::field::access_control_allow_origin, "*");
  a.set(http::field::cache_control, "no-store");
  return a;
}

// Reads a seq of plain digits, 1 or more; a sign, a space or an empty text gives none. At most 15
// digits are taken, so the sum stays far below the limit of int64 and fits the 16 digits that
// write pads to. 007 reads as 7.
std::optional<std::int64_t> seq_of(const std::string& text) {
  if (text.empty() || text.size() > 15) return std::nullopt;
  std::int64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = n * 10 + (c - '0');
  }
  if (n < 1) return std::nullopt;
  return n;
}

// Characters of UTF-8 text (the text checked already).
std::size_t characters(const std::string& s) {
  std::size_t n = 0;
  for (unsigned char c : s) n += (c & 0xC0) != 0x80;
  return n;
}

// The browser's own account of itself, kept as the run's client: the three members known, rebuilt
// so that what is stored is this server's JSON; nullopt when one of them is not what it must be.
std::optional<std::string> client_of(const json::value& v) {
  const json::object* o = v.if_object();
  if (!o) return std::nullopt;
  // Members not named below are dropped silently, and each of the three may be missing; an empty
  // object is accepted and stored as {}.
  json::object kept;
  if (const json::value* agent = o->if_contains("user_agent")) {
    const json::string* text = agent->if_string();
    // 512 characters take at most 4 bytes each, hence 2048. valid_text must run before characters,
    // which counts properly only in valid UTF-8.
    if (!text || !valid_text(std::string(*text), 2048) || characters(std::string(*text)) > 512) return std::nullopt;
    kept["user_agent"] = *text;
  }
  if (const json::value* screen = o->if_contains("screen")) {
    const json::string* text = screen->if_string();
    // Without a text x is a mere placeholder, as the test below stops at !text. For 1920x1080 x is
    // 4 and both sides are digits; 1x2x3 is refused because its right side, 2x3, is not.
    std::size_t x = text ? text->find('x') : 0;
    auto digits = [](std::string_view d) {
      return !d.empty() && d.size() <= 5 &&
             std::all_of(d.begin(), d.end(), [](char c) { return c >= '0' && c <= '9'; });
    };
    if (!text || x == json::string::npos || !digits(text->subview(0, x)) || !digits(text->subview(x + 1)))
      return std::nullopt;
    kept["screen"] = *text;
  }
  if (const json::value* dpr = o->if_contains("dpr")) {
    if (!dpr->is_number()) return std::nullopt;
    double ratio = dpr->to_number<double>();
    if (!(ratio > 0 && ratio <= 100)) return std::nullopt;
    kept["dpr"] = ratio;
  }
  return json::serialize(kept);
}

// A run of a study or link, with the browser's client; begun with the researcher's token, a lab's
// seat. The participant's ID is held to 200 characters (not bytes: an ID may be Japanese).
void begin(api& a, request&& r, reply answer) {
  json::error_code ec;
  json::value v = json::parse(r.body(), ec);
  const json::object* o = ec ? nullptr : v.if_object();
  // Tells three cases apart: a missing member gives an empty text, a member that is not a string
  // gives nullopt and so a 400, and a string gives itself.
  auto field = [&](const char* name) -> std::optional<std::string> {
    if (!o || !o->contains(name)) return std::string();
    const json::string* s = o->at(name).if_string();
    if (!s) return std::nullopt;
    return std::string(*s);
  };
  auto study = field("study"), link = field("link"), participant = field("participant");
  std::optional<std::string> client = std::string();
  if (o && o->contains("client")) client = client_of(o->at("client"));
  // Equal emptiness means that both or neither of study and link were given; exactly one is
  // wanted. 800 bytes are 200 characters of 4 bytes, and characters then applies the real limit.
  // An empty participant passes.
  if (!o || !study || !link || !participant || !client || study->empty() == link->empty() ||
      !valid_id(study->empty() ? *link : *study) || !valid_text(*participant, 800) || characters(*participant) > 200)
    return answer(api_answer(text(r, http::status::bad_request, "give {\"study\": ID} or {\"link\": LINK}")));
  // A lab's seat shows the researcher's token; one that is given must be right, whatever its form.
  std::optional<std::string> researcher;
  if (r.find(http::field::authorization) != r.end()) {
    auto given = bearer(r);
    researcher = token_hash(given ? *given : std::string());
  }
  // Only the token's hash goes to storage; the token itself leaves once, in the 201 answer.
  auto token = random_id(16);
  auto run = random_id(12);
  auto hash = token_hash(token);
  auto result = std::make_shared<run_begun>();
  // The request must outlive this call, as the answer is made from it later. The headers have been
  // read by now, for r is not to be used after the move.
  auto req = std::make_shared<request>(std::move(r));
  submit(
      *a.writer,
      {run,
       [=](storage& s) {
         run_request q{
             study->empty() ? *link : *study, *participant, run, hash, utc_now(), !study->empty(), *client, researcher};
         *result = s.begin_run(q);
       },
       [=](bool committed) {
         const request& q = *req;
         // Without a commit the run cannot be counted on to exist in storage, so its ID and token
         // are not handed out.
         if (!committed) return answer(api_answer(text(q, http::status::service_unavailable, "try again")));
         switch (result->refused) {
           case run_refusal::none:
             // The board hears of the run only after the commit, since it reads the run's row from
             // storage itself.
             if (a.watch) board_run_changed(*a.watch, run);
             return answer(api_answer(json_answer(q, http::status::created, {{"run", run}, {"token", token}})));
           case run_refusal::unknown:
             return answer(api_answer(text(q, http::status::not_found, "no such study or link")));
           case run_refusal::link_used: return answer(api_answer(text(q, http::status::gone, "this link was used")));
           case run_refusal::closed: return answer(api_answer(text(q, http::status::forbidden, "the study is closed")));
           case run_refusal::wrong_researcher:
             return answer(api_answer(text(q, http::status::forbidden, "not the study's researcher token")));
         }
       }});
}

// changed: a write is taken only with its run's token and by its seq (the page once posted to any
// address by ?run=&file=&seq=, and a stranger could write into any run).
void write(api& a, request&& r, const std::string& run, const target& t, reply answer) {
  auto token = bearer(r);
  if (!token) return answer(api_answer(text(r, http::status::unauthorized, "the run's token is missing")));
  auto seq = t.query.count("seq") ? seq_of(t.query.at("seq")) : std::nullopt;
  std::string file = t.query.count("file") ? t.query.at("file") : "";
  // Exactly two entries means seq and file and nothing else, so a further name in the query is
  // refused, not ignored.
  if (!seq || !valid_file_name(file) || t.query.size() != 2)
    return answer(api_answer(text(r, http::status::bad_request, "give seq=N (from 1) and file=NAME")));
  auto result = std::make_shared<put_result>();
  auto received = std::make_shared<std::string>();
  auto hash = token_hash(*token);
  auto req = std::make_shared<request>(std::move(r));
  // Padded with zeros so that text order is number order: /0000000000000002 sorts before
  // /0000000000000010, while a bare 2 would sort after 10. The slash, 16 digits and the closing
  // zero take 18 of the 24 bytes.
  char order[24];  // a batch stores a run's writes in seq order
  std::snprintf(order, sizeof order, "/%016lld", static_cast<long long>(*seq));
  submit(*a.writer,
         {run + order,
          [=](storage& s) {
            *received = utc_now();
            *result = s.put_write(run, hash, *seq, file, req->body(), *received);
          },
          [=](bool committed) {
            const request& q = *req;
            if (!committed) return answer(api_answer(text(q, http::status::service_unavailable, "try again")));
            if (*result == put_result::stored && a.watch)
              board_wrote(*a.watch, run, {*seq, file, q.body()}, *received);
            // A repeat is answered like a stored write, so a page that never got its answer can
            // send the same seq again and go on.
            switch (*result) {
              case put_result::stored:
              case put_result::repeat: return answer(api_answer(make_response(q, http::status::no_content)));
              case put_result::conflict:
                return answer(api_answer(text(q, http::status::conflict, "this seq holds other bytes")));
              case put_result::ahead:
                return answer(api_answer(text(q, http::status(425), "this seq is too far ahead")));
              case put_result::not_allowed:
                return answer(api_answer(text(q, http::status::forbidden, "not this run's token")));
            }
          }});
}

// A study's settings as stored: a JSON object (the first schema's "{}" has none of its members).
json::object settings_of(const std::string& text) {
  // Broken JSON or a value other than an object yields an empty object, so callers find each
  // setting missing and need no error path.
  json::error_code ec;
  json::value v = json::parse(text, ec);
  return !ec && v.is_object() ? v.as_object() : json::object();
}
// Returns a reference, hence the static null for a missing member. The settings object must
// outlive the reference, so pass one that has a name, not a temporary.
const json::value& setting(const json::object& settings, const char* name) {
  static const json::value none;
  const json::value* found = settings.if_contains(name);
  return found ? *found : none;
}

// The end, and where the participant goes next: a study's completion URL or code is told only to
// a run that ended with 0 and stored something (a subject who said no at the start question, or a
// run ended at once, is not sent on as if done), also when the end is sent again.
void end(api& a, request&& r, const std::string& run, reply answer) {
  auto token = bearer(r);
  if (!token) return answer(api_answer(text(r, http::status::unauthorized, "the run's token is missing")));
  json::error_code ec;
  json::value v = json::parse(r.body(), ec);
  const json::object* o = ec ? nullptr : v.if_object();
  const json::value* status = o && o->contains("status") ? &o->at("status") : nullptr;
  if (!status || !status->is_int64() || status->as_int64() < 0 || status->as_int64() > 255)
    return answer(api_answer(text(r, http::status::bad_request, "give {\"status\": N}")));
  int code = int(status->as_int64());
  auto hash = token_hash(*token);
  auto ok = std::make_shared<bool>(false);
  auto completion = std::make_shared<json::object>();
  auto req = std::make_shared<request>(std::move(r));
  submit(*a.writer, {run,
                     [=](storage& s) {
                       // A wrong token does not fail the storage work: it comes back as allowed
                       // being false, is carried over in ok and becomes the 403 after the commit.
                       run_end e = s.end_run(run, hash, code, utc_now());
                       *ok = e.allowed;
                       // Cleared first, so that the closure gives the same result if it is run
                       // again.
                       completion->clear();
                       if (!e.allowed || e.status != 0 || e.stored == 0) return;
                       auto st = s.study(e.study);
                       json::object settings = settings_of(st ? st->settings : "");
                       for (const char* name : {"completion_url", "completion_code"})
                         if (setting(settings, name).is_string()) (*completion)[name] = setting(settings, name);
                     },
                     [=](bool committed) {
                       const request& q = *req;
                       if (!committed)
                         return answer(api_answer(text(q, http::status::service_unavailable, "try again")));
                       if (*ok && a.watch) board_run_changed(*a.watch, run);
                       if (!*ok) return answer(api_answer(text(q, http::status::forbidden, "not this run's token")));
                       if (!completion->empty())
                         return answer(api_answer(json_answer(q, http::status::ok, *completion)));
                       answer(api_answer(make_response(q, http::status::no_content)));
                     }});
}

// A study asked for by the page: /api/studies/ID/... through its open link, /api/links/LINK/...
// through a single-use one. Either is the key; the other kind of link by that name is no study.
struct study_key {
  std::string key;
  bool by_study = false;
};
std::optional<link_row> link_for(storage& s, const study_key& k) {
  auto l = s.link(k.key);
  // The two flags must differ. An open link has single_use false and passes with by_study true; a
  // single-use link passes with by_study false. An ID asked for under the wrong kind looks like
  // one that does not exist.
  if (!l || l->single_use == k.by_study) return std::nullopt;
  return l;
}

// serve_study_file compares a requested name with this list exactly, case included. setup names
// the same three one by one, so a new name may need a change there too.
const char* const study_file_names[] = {"DIGISUM.NUM", "panels.ptn", "consent.html"};

// What the page needs before a run begins; the completion itself stays on the server.
void setup(api& a, request&& r, const study_key& k, reply answer) {
  auto found = std::make_shared<std::optional<json::object>>();
  auto req = std::make_shared<request>(std::move(r));
  submit(*a.writer, {"",
                     [=](storage& s) {
                       found->reset();
                       auto l = link_for(s, k);
                       auto st = l ? s.study(l->study) : std::nullopt;
                       if (!st) return;
                       json::object settings = settings_of(st->settings);
                       auto names = s.file_names(st->id);
                       auto has = [&](const char* name) {
                         return std::find(names.begin(), names.end(), name) != names.end();
                       };
                       *found = json::object{{"study", st->id},
                                             {"link", k.by_study ? json::value(nullptr) : json::value(l->id)},
                                             {"row_limit", setting(settings, "row_limit")},
                                             {"texts", setting(settings, "texts")},
                                             {"participant_param", setting(settings, "participant_param")},
                                             {"consent", has("consent.html")},
                                             {"sheet", has("DIGISUM.NUM")},
                                             {"panels", has("panels.ptn")},
                                             {"completion", setting(settings, "completion_url").is_string() ||
                                                                setting(settings, "completion_code").is_string()},
                                             {"closed", st->closed},
                                             {"used", l->single_use && l->used > 0}};
                     },
                     [=](bool committed) {
                       const request& q = *req;
                       if (!committed)
                         return answer(api_answer(text(q, http::status::service_unavailable, "try again")));
                       // A closed study or a used link still gets 200 here, with closed or used
                       // set; refusing the run is left to begin.
                       if (!*found)
                         return answer(api_answer(text(q, http::status::not_found, "no such study or link")));
                       answer(api_answer(json_answer(q, http::status::ok, **found)));
                     }});
}

// A study's own file. The consent page is the researcher's HTML shown to participants: it may
// style itself and hold pictures of its own, never run a script or send a form anywhere.
void serve_study_file(api& a, request&& r, const study_key& k, const std::string& name, reply answer) {
  // Checked before storage is asked, so a name outside the list costs no work on the writer. The
  // name is taken as it stands in the path, without URL decoding.
  if (std::find(std::begin(study_file_names), std::end(study_file_names), name) == std::end(study_file_names))
    return answer(api_answer(text(r, http::status::not_found, "no such file")));
  auto bytes = std::make_shared<std::optional<std::string>>();
  auto req = std::make_shared<request>(std::move(r));
  submit(*a.writer, {"",
                     [=](storage& s) {
                       auto l = link_for(s, k);
                       *bytes = l ? s.study_file(l->study, name) : std::nullopt;
                     },
                     [=](bool committed) {
                       const request& q = *req;
                       if (!committed)
                         return answer(api_answer(text(q, http::status::service_unavailable, "try again")));
                       if (!*bytes) return answer(api_answer(text(q, http::status::not_found, "no such file")));
                       bool html = name == "consent.html";
                       auto out =
                           api_answer(make_response(q, http::status::ok, std::move(**bytes),
                                                    html ? "text/html; charset=utf-8" : "application/octet-stream"));
                       out.set("X-Content-Type-Options", "nosniff");
                       // default-src 'none' shuts off what the other directives do not allow
                       // again: inline styles and pictures in data: form. frame-ancestors 'self'
                       // lets only pages of this origin show the consent page in a frame.
                       if (html)
                         out.set("Content-Security-Policy",
                                 "default-src 'none'; style-src 'unsafe-inline'; img-src data:; base-uri 'none';"
                                 " form-action 'none'; frame-ancestors 'self'");
                       answer(out);
                     }});
}

const char* type_of(const std::string& path) {
  auto ends = [&](const char* e) {
    return path.size() >= std::strlen(e) && path.compare(path.size() - std::strlen(e), std::string::npos, e) == 0;
  };
  // The type for .wasm matters, for browsers compile a streamed module only under it.
  if (ends(".html")) return "text/html; charset=utf-8";
  if (ends(".js") || ends(".mjs")) return "text/javascript; charset=utf-8";
  if (ends(".json")) return "application/json";
  if (ends(".wasm")) return "application/wasm";
  if (ends(".css")) return "text/css; charset=utf-8";
  if (ends(".png")) return "image/png";
  if (ends(".svg")) return "image/svg+xml";
  return "application/octet-stream";
}

void site(api& a, const request& r, const target& t, reply answer) {
  // A study's open link and a participant's link lead to the page, which begins the run with it.
  if (t.path.size() == 2 && (t.path[0] == "s" || t.path[0] == "p") && valid_id(t.path[1])) {
    // Without a ? find gives npos, min turns it into the length and query is empty. With one,
    // query keeps its ? and stays undecoded.
    std::string query(r.target().substr(std::min(r.target().size(), r.target().find('?'))));
    auto moved = make_response(r, http::status::found);
    // /s/abc?participant=7 leads to /?study=abc&participant=7: the leading ? is dropped and & put
    // in its place. The ID needs no escaping, as valid_id has limited its characters.
    moved.set(http::field::location, std::string("/?") + (t.path[0] == "s" ? "study=" : "link=") + t.path[1] +
                                         (query.empty() ? "" : "&" + query.substr(1)));
    return answer(moved);
  }
  // Rebuilt from the segments, so //js//app.js finds /js/app.js. The result is only a key into the
  // map, compared as plain text, so .. has no special meaning in it.
  std::string path;
  for (const auto& part : t.path) path += "/" + part;
  if (path.empty()) path = "/index.html";
  auto found = a.site.files.find(path);
  if (found == a.site.files.end()) return answer(text(r, http::status::not_found, "not here"));
  std::string body = found->second;
  if (path == "/config.json") {
    // Served by the server itself, the page sends its records back to where it came from.
    json::error_code ec;
    json::value v = json::parse(body, ec);
    if (!ec && v.is_object()) {
      v.as_object()["collect"] = "/";
      body = json::serialize(v);
    }
  }
  auto out = make_response(r, http::status::ok, std::move(body), type_of(path));
  out.set("X-Content-Type-Options", "nosniff");
  out.set(http::field::cache_control, path == "/config.json" ? "no-store" : "no-cache");
  if (r.method() == http::verb::head) out.body().clear();
  answer(out);
}

}  // namespace

// Undoes one level of encoding: %41 becomes A (4 * 16 + 1 = 65) and %2541 becomes %41. The result
// may hold arbitrary bytes, even zero or broken UTF-8, so write checks the file name afterwards.
std::optional<std::string> url_decoded(std::string_view in) {
  std::string out;
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '+') {
      out += ' ';
    } else if (in[i] == '%') {
      // A % needs two characters after it: at i in a text of size i + 2 only one is left. The size
      // is tested first, so the two reads stay inside the text.
      if (i + 2 >= in.size() || hex(in[i + 1]) < 0 || hex(in[i + 2]) < 0) return std::nullopt;
      out += char(hex(in[i + 1]) * 16 + hex(in[i + 2]));
      i += 2;
    } else {
      out += in[i];
    }
  }
  return out;
}

std::optional<std::string> bearer(const request& r) {
  auto found = r.find(http::field::authorization);
  if (found == r.end()) return std::nullopt;
  std::string_view v = found->value();
  if (v.substr(0, 7) != "Bearer ") return std::nullopt;
  std::string token(v.substr(7));
  if (!valid_id(token)) return std::nullopt;
  return token;
}


bool valid_id(const std::string& s) {
  if (s.empty() || s.size() > 64) return false;
  for (char c : s)
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_') return false;
  return true;
}

bool valid_utf8(const std::string& s) {
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char b = s[i];
    // need is the count of bytes that must follow the first, -1 for a byte that cannot start a
    // character. C0 and C1 could only spell ASCII in two bytes; F5 and above lie past U+10FFFF.
    int need = b < 0x80 ? 0 : b >= 0xC2 && b <= 0xDF ? 1 : b >= 0xE0 && b <= 0xEF ? 2 : b >= 0xF0 && b <= 0xF4 ? 3 : -1;
    if (need < 0 || (need > 0 && i + need >= s.size())) return false;
    for (int k = 1; k <= need; ++k)
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    unsigned char c = need ? s[i + 1] : 0;
    // The first byte alone does not settle these four. After E0 or F0 a low second byte spells a
    // character that has a shorter form, ED A0 80 would be the surrogate U+D800, and F4 90 80 80
    // would be U+110000.
    if ((b == 0xE0 && c < 0xA0) || (b == 0xED && c >= 0xA0) || (b == 0xF0 && c < 0x90) || (b == 0xF4 && c >= 0x90))
      return false;
    i += need + 1;
  }
  return true;
}

// The limit counts bytes, not characters. An empty text passes; a tab or a line break does not.
bool valid_text(const std::string& s, std::size_t most) {
  if (s.size() > most || !valid_utf8(s)) return false;
  for (unsigned char c : s)
    if (c < 0x20 || c == 0x7F) return false;
  return true;
}

// The test for empty comes first, so name[0] is read only when there is one. Refusing a leading
// dot also refuses . and .. as names.
bool valid_file_name(const std::string& name) {
  return !name.empty() && valid_text(name, 255) && name[0] != '.' && name.find_first_of("/\\") == std::string::npos;
}

// Needs only the request's head, so it can be asked before the body is read. It must follow
// handle's routes: a new POST call with a larger body needs its own limit here. Other methods and
// paths outside /api get 0.
std::size_t body_limit(const request& h) {
  auto t = split(h.target());
  if (h.method() != http::verb::post || t.path.size() < 2 || t.path[0] != "api") return 0;
  return t.path.size() == 4 && t.path[3] == "writes" ? write_bytes : begin_bytes;
}

void handle(api& a, request&& r, reply answer) {
  target t = split(r.target());
  bool is_api = !t.path.empty() && t.path[0] == "api";
  if (t.broken) return answer(text(r, http::status::bad_request, "a broken query"));
  // When this returns false, r and answer are used further down, so the call must leave them
  // intact then.
  if (a.watch && researcher_handle(a, r, t.path, answer)) return;
  if (!is_api) {
    if (r.method() != http::verb::get && r.method() != http::verb::head)
      return answer(text(r, http::status::method_not_allowed, "GET only"));
    return site(a, r, t, std::move(answer));
  }
  // A browser asks with OPTIONS before a cross-origin request that carries an Authorization
  // header, and sends the real one only if that header is allowed here.
  if (r.method() == http::verb::options) {
    auto pre = api_answer(make_response(r, http::status::no_content));
    pre.set(http::field::access_control_allow_methods, "GET, POST");
    pre.set(http::field::access_control_allow_headers, "Authorization, Content-Type");
    pre.set(http::field::access_control_max_age, "86400");
    return answer(pre);
  }
  bool studies = t.path.size() >= 4 && (t.path[1] == "studies" || t.path[1] == "links") && valid_id(t.path[2]);
  if (r.method() == http::verb::get && studies && t.query.empty()) {
    study_key k{t.path[2], t.path[1] == "studies"};
    if (t.path.size() == 4 && t.path[3] == "setup") return setup(a, std::move(r), k, std::move(answer));
    if (t.path.size() == 5 && t.path[3] == "files")
      return serve_study_file(a, std::move(r), k, t.path[4], std::move(answer));
  }
  bool runs = t.path.size() >= 2 && t.path[1] == "runs";
  if (r.method() != http::verb::post || !runs)
    return answer(api_answer(text(r, http::status::not_found, "no such call")));
  if (t.path.size() == 2 && t.query.empty()) return begin(a, std::move(r), std::move(answer));
  // The run's ID and t are passed by reference and live only until handle returns; write copies
  // what its closures need.
  if (t.path.size() == 4 && valid_id(t.path[2]) && t.path[3] == "writes")
    return write(a, std::move(r), t.path[2], t, std::move(answer));
  if (t.path.size() == 4 && valid_id(t.path[2]) && t.path[3] == "end" && t.query.empty())
    return end(a, std::move(r), t.path[2], std::move(answer));
  answer(api_answer(text(r, http::status::not_found, "no such call")));
}

site_files load_site(const std::string& folder) {
  site_files out;
  std::error_code ec;
  if (folder.empty() || !std::filesystem::is_directory(folder, ec)) return out;
  // The walk reports errors through ec instead of throwing; a failed step ends it, and the files
  // read so far are kept.
  for (auto it = std::filesystem::recursive_directory_iterator(folder, ec); !ec && it != decltype(it)();
       it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::ifstream in(it->path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // The key must look as site builds it: with folder web, the file web/js/app.js is stored as
    // /js/app.js. generic_string gives the forward slashes.
    out.files["/" + std::filesystem::relative(it->path(), folder, ec).generic_string()] = bytes.str();
  }
  return out;
}

}  // namespace server
