/*
 * Answers the researcher's requests: the dashboard's pages, login and logout, a study's runs, live
 * events and zip, and a run's files and exclusion. researcher_handle picks the handler by method
 * and path; all but the static pages and malformed requests then move to the board's thread
 * through on_board, where storage and the shared table of logins are used. Handlers that show or
 * change study data pass as_researcher first, which settles who asks. Excluding a run goes on from
 * there to the writer and is answered after the commit.
 */
#include "server/researcher.h"

#include <boost/json.hpp>

#include <cstdio>

#include "platform/platform.h"
#include "server/board.h"
#include "server/export.h"
#include "server/tokens.h"

namespace server {
namespace {

namespace http = boost::beast::http;
namespace json = boost::json;

// Counted from the login itself; asking does not prolong it.
constexpr std::int64_t login_hours = 12;
constexpr std::int64_t failed_login_delay_ms = 1000;  // a guess costs a second; nobody is locked out
constexpr std::size_t logins_per_study = 64;          // the oldest goes when a study has more

// The study's id follows, so one browser can hold logins to several studies side by side.
const std::string cookie_prefix = "digisum_";

using request_ptr = std::shared_ptr<request>;

response plain(const request& r, http::status s, const std::string& words) {
  auto out = make_response(r, s, words + "\n");
  out.set(http::field::cache_control, "no-store");
  out.set("X-Content-Type-Options", "nosniff");
  return out;
}

// The request's login cookies: study -> session id.
std::map<std::string, std::string> cookies_of(const request& r) {
  // There may be several Cookie fields, each with pairs split by ";". Pairs without our prefix or
  // with an invalid id are passed over; when a study comes twice, the later value wins.
  std::map<std::string, std::string> out;
  auto [from, to] = r.equal_range(http::field::cookie);
  for (auto it = from; it != to; ++it) {
    std::string_view all = it->value();
    while (!all.empty()) {
      std::string_view pair = all.substr(0, all.find(';'));
      // Without a further ";" the pair is all that is left, and emptying the rest ends the loop;
      // otherwise the pair and its ";" are cut off.
      all = pair.size() == all.size() ? "" : all.substr(pair.size() + 1);
      while (!pair.empty() && pair.front() == ' ') pair.remove_prefix(1);
      auto eq = pair.find('=');
      if (eq == pair.npos || pair.substr(0, cookie_prefix.size()) != cookie_prefix) continue;
      // The prefix holds no "=", so in a pair that starts with it eq is at least the prefix's
      // length and the subtraction cannot wrap.
      std::string study(pair.substr(cookie_prefix.size(), eq - cookie_prefix.size()));
      std::string value(pair.substr(eq + 1));
      if (valid_id(study) && valid_id(value)) out[study] = value;
    }
  }
  return out;
}

// Who asks: nobody (no token, no login), a stranger (a token or login that opens nothing), the
// study's researcher, or a researcher of another study.
enum class who { nobody, stranger, researcher, other_study };

// Must run on the board's thread, as it reads the logins that login and logout change there.
// Cookies that open nothing end as nobody, not as stranger, so an expired login gets 401 and the
// page can ask for a new one.
who asking(api& a, storage& s, const request& r, const std::string& study) {
  // An Authorization field decides alone: cookies sent beside it are not read, and one without a
  // usable token makes a stranger.
  if (r.find(http::field::authorization) != r.end()) {
    auto token = bearer(r);
    if (!token) return who::stranger;
    std::string hash = token_hash(*token);
    if (auto row = s.study(study); row && same_hash(row->researcher_hash, hash)) return who::researcher;
    // The token is not this study's; whether it opens another one decides between 403 and 404 when
    // a run is asked for.
    for (const study_row& row : s.studies())
      if (same_hash(row.researcher_hash, hash)) return who::other_study;
    return who::stranger;
  }
  auto cookies = cookies_of(r);
  std::int64_t now = platform_wall_ms();
  bool other = false;
  for (const auto& [of, session] : cookies) {
    auto found = a.logins->by_hash.find(token_hash(session));
    // The table is keyed by the session's hash. The study stored with the login must also match
    // the cookie's name, or a session of one study could be sent under the name of another.
    if (found == a.logins->by_hash.end() || found->second.until_ms < now || found->second.study != of) continue;
    if (of == study) return who::researcher;
    other = true;
  }
  return other ? who::other_study : who::nobody;
}

// A state changed by a login cookie is changed only from the server's own pages.
bool same_origin(const request& r) {
  auto origin = r.find(http::field::origin), host = r.find(http::field::host);
  if (origin == r.end()) return true;  // SameSite=Strict keeps other sites' requests without the cookie
  std::string_view o = origin->value();
  auto scheme = o.find("://");
  return host != r.end() && scheme != o.npos && o.substr(scheme + 3) == host->value();
}

// True also behind a proxy that ends TLS and says so in this field. The cookie is marked Secure
// only then, since browsers generally do not keep or return such a cookie over plain http.
bool secure(api& a, const request& r) {
  auto proto = r.find("X-Forwarded-Proto");
  return a.tls || (proto != r.end() && proto->value() == "https");
}

// Login and logout both build the cookie here because a browser removes one only when name and
// path match those it was set with. Without gone there is no Max-Age, so the browser drops it at
// the end of its session, and the server's until_ms may end the login sooner.
std::string cookie(api& a, const request& r, const std::string& study, const std::string& value, bool gone) {
  return cookie_prefix + study + "=" + value + "; Path=/; HttpOnly; SameSite=Strict" +
         (secure(a, r) ? "; Secure" : "") + (gone ? "; Max-Age=0" : "");
}

// Runs `work` on the board's thread; a failure of the storage there is answered (503) and said once.
template <class Work>
void on_board(api& a, request_ptr r, reply answer, Work work) {
  // The request, the reply and the work are held by the queued function, since the caller has
  // returned by the time it runs.
  board_do(*a.watch, [r, answer, work](storage& s) {
    try {
      work(s);
    } catch (const std::exception& e) {
      std::fprintf(stderr, "digisum-server: the researcher's %s: %s\n", std::string(r->target()).c_str(), e.what());
      answer(plain(*r, http::status::service_unavailable, "the database failed; try again"));
    }
  });
}

// Runs `work` on the board's thread once the asker is known to be the study's researcher; else
// answers 401, 403 or, for a run of another study, 404.
template <class Work>
void as_researcher(api& a, request_ptr r, std::optional<std::string> study, std::string run, reply answer, Work work) {
  // Nothing presented: refused before anything is looked up.
  if (r->find(http::field::authorization) == r->end() && cookies_of(*r).empty())
    return answer(plain(*r, http::status::unauthorized, "log in, or give the researcher token"));
  // Only the api is captured by reference, so it must outlive everything queued on the board.
  on_board(a, r, answer, [&a, r, study, run, answer, work](storage& s) {
    std::optional<std::string> of = study;
    // A path under runs names no study, so the run's own is looked up; an unknown run leaves it
    // empty.
    if (!run.empty()) of = board_study_of(*a.watch, run);
    who w = asking(a, s, *r, of.value_or(""));
    if (w == who::nobody) return answer(plain(*r, http::status::unauthorized, "log in, or give the researcher token"));
    // With a study in the path, both a stranger and another study's researcher get 403. With a
    // run, the latter goes on to the 404 below.
    if (w == who::stranger || (w == who::other_study && run.empty()))
      return answer(plain(*r, http::status::forbidden, "not this study's researcher token"));
    // A run that does not exist and a run of another study get the same answer here, so the reply
    // does not tell them apart.
    if (w != who::researcher) return answer(plain(*r, http::status::not_found, "no such run"));
    work(s, *of);
  });
}

void login(api& a, request_ptr r, const std::string& study, reply answer) {
  json::error_code ec;
  // The body is read before anything is queued: one that is not JSON, not an object or has no
  // string as its token gets 400 without work for the board.
  json::value v = json::parse(r->body(), ec);
  const json::object* o = ec ? nullptr : v.if_object();
  const json::string* token = o && o->contains("token") ? o->at("token").if_string() : nullptr;
  if (!token) return answer(plain(*r, http::status::bad_request, "give {\"token\": TOKEN}"));
  if (!same_origin(*r)) return answer(plain(*r, http::status::forbidden, "not from this server's page"));
  std::string given(*token);
  on_board(a, r, answer, [&a, r, study, given, answer](storage& s) {
    auto row = s.study(study);
    // An unknown study is refused just like a wrong token, with the same words and the same delay.
    if (!row || !valid_id(given) || !same_hash(row->researcher_hash, token_hash(given))) {
      auto refused = plain(*r, http::status::forbidden, "not this study's researcher token");
      // The refusal is queued for a second later rather than slept for here, which would hold up
      // the board's other work.
      return board_do(
          *a.watch, [answer, refused](storage&) { answer(refused); }, platform_wall_ms() + failed_login_delay_ms);
    }
    std::string session = random_id(16);
    std::int64_t now = platform_wall_ms();
    auto& logins = a.logins->by_hash;
    // Expired logins of all studies are removed at each successful login; asking merely ignores
    // them. This comes before the iterators are collected below, so none of those points to an
    // erased entry.
    for (auto it = logins.begin(); it != logins.end();) it = it->second.until_ms < now ? logins.erase(it) : ++it;
    std::vector<decltype(logins.begin())> of_study;
    for (auto it = logins.begin(); it != logins.end(); ++it)
      if (it->second.study == study) of_study.push_back(it);
    // Checked before the new login is added, so a study stays at 64. All logins last equally long,
    // so the one that ends first is the oldest.
    if (of_study.size() >= logins_per_study)
      logins.erase(*std::min_element(of_study.begin(), of_study.end(),
                                     [](auto x, auto y) { return x->second.until_ms < y->second.until_ms; }));
    // The table keeps the hash alone and the session itself goes out in the cookie; asking hashes
    // the cookie to find the entry. The end is 12 * 3600 * 1000 = 43,200,000 ms from now.
    logins[token_hash(session)] = {study, now + login_hours * 3600 * 1000};
    auto out = plain(*r, http::status::no_content, "");
    // plain adds a line end even to empty words, and a 204 carries no body.
    out.body().clear();
    out.set(http::field::set_cookie, cookie(a, *r, study, session, false));
    answer(out);
  });
}

void logout(api& a, request_ptr r, const std::string& study, reply answer) {
  if (!same_origin(*r)) return answer(plain(*r, http::status::forbidden, "not from this server's page"));
  on_board(a, r, answer, [&a, r, study, answer](storage&) {
    auto cookies = cookies_of(*r);
    // Only this study's login ends; others in the same browser stay. Without a known login the
    // answer is still 204, and the cookie is cleared all the same.
    if (cookies.count(study)) a.logins->by_hash.erase(token_hash(cookies[study]));
    auto out = plain(*r, http::status::no_content, "");
    out.body().clear();
    out.set(http::field::set_cookie, cookie(a, *r, study, "", true));
    answer(out);
  });
}

response json_reply(const request& r, const json::value& v) {
  auto out = make_response(r, http::status::ok, json::serialize(v), "application/json");
  out.set(http::field::cache_control, "no-store");
  return out;
}

// A run's file, as a download; the log (UTF-8 text) and the picture shown in the browser.
response file_reply(const request& r, const std::string& name, std::string bytes) {
  bool log = name == "digisum.log", picture = name == "work-curve.svg";
  auto out = make_response(r, http::status::ok, std::move(bytes),
                           picture ? "image/svg+xml"
                           : log   ? "text/plain; charset=utf-8"
                                   : "application/octet-stream");
  std::string encoded;  // RFC 5987: the name percent-encoded, whatever bytes it holds
  // As unsigned, a byte from 0x80 up stays positive, so its upper half is a valid index: 0xC3
  // becomes "%C3". Signed, it could index before the table.
  for (unsigned char c : name) {
    static const char hexdigits[] = "0123456789ABCDEF";
    if (std::isalnum(c) || c == '.' || c == '-' || c == '_')
      encoded += char(c);
    else
      encoded += std::string("%") + hexdigits[c >> 4] + hexdigits[c & 15];
  }
  out.set(http::field::content_disposition,
          std::string(log || picture ? "inline" : "attachment") + "; filename*=UTF-8''" + encoded);
  out.set(http::field::cache_control, "no-store");
  out.set("X-Content-Type-Options", "nosniff");
  // The log and the picture open on the server's own origin. This policy lets them run no script
  // and load nothing, while styles written inside the picture still work.
  out.set("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'; sandbox");
  return out;
}

void page(const request& r, const std::string& name, reply& answer) {
  const auto& files = dashboard_files();
  // The name is a key in a fixed set of files, not a path on disk; one that is not in it gets 404.
  auto found = files.find(name);
  if (found == files.end()) return answer(plain(r, http::status::not_found, "not here"));
  const char* type = name.ends_with(".html") ? "text/html; charset=utf-8"
                     : name.ends_with(".js") ? "text/javascript; charset=utf-8"
                                             : "text/css; charset=utf-8";
  auto out = make_response(r, http::status::ok, found->second, type);
  // Unlike no-store, this lets the browser keep the file, but it must ask again before each use.
  out.set(http::field::cache_control, "no-cache");
  out.set("X-Content-Type-Options", "nosniff");
  out.set("X-Frame-Options", "DENY");
  out.set("Referrer-Policy", "no-referrer");
  // Scripts and styles load only from this server, and those written inline in the page are
  // refused, so new ones belong in the dashboard's own files.
  out.set("Content-Security-Policy",
          "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src 'self'; "
          "form-action 'self'; frame-ancestors 'none'; base-uri 'none'");
  if (r.method() == http::verb::head) out.body().clear();
  answer(out);
}

// The study itself, for the dashboard's heading: its name, when it was made, whether it is closed,
// and its open link (null for a study of single-use links).
void about(api& a, request_ptr r, const std::string& study, reply answer) {
  as_researcher(a, r, study, "", answer, [r, answer](storage& s, const std::string& study) {
    auto row = s.study(study);
    // The open link has the study's own id as its id, as study create makes it; a study of
    // single-use links has none under that id, which gives null.
    auto open = s.link(study);
    if (!row) return answer(plain(*r, http::status::not_found, "no such study"));
    json::object out{{"study", row->id},
                     {"name", row->name},
                     {"created", row->created.empty() ? json::value(nullptr) : json::value(row->created)},
                     {"closed", row->closed},
                     {"open_link", open && !open->single_use ? json::value("/s/" + row->id) : json::value(nullptr)}};
    answer(json_reply(*r, out));
  });
}

void runs(api& a, request_ptr r, const std::string& study, reply answer) {
  as_researcher(a, r, study, "", answer, [&a, r, answer](storage&, const std::string& study) {
    answer(json_reply(*r, board_runs(*a.watch, study)));
  });
}

void events(api& a, request_ptr r, const std::string& study, reply answer) {
  as_researcher(a, r, study, "", answer, [&a, r, answer](storage&, const std::string& study) {
    response header{http::status::ok, r->version()};
    header.set(http::field::server, "digisum-server");
    header.set(http::field::content_type, "text/event-stream; charset=utf-8");
    header.set(http::field::cache_control, "no-store");
    header.set("X-Accel-Buffering", "no");  // a proxy passes each event on as it comes
    // Every run as it stands first, so that no change between a list and the stream is missed.
    auto first = board_runs(*a.watch, study);
    stream_ptr stream = answer.stream(std::move(header));
    // Each run is one event; the empty line after the data ends it.
    for (const auto& run : first) stream_send(*stream, "data: " + json::serialize(run) + "\n\n");
    // Joined last but within the same piece of board work, so a change made there afterwards
    // follows the run's first state on the stream.
    board_watch(*a.watch, study, stream);
  });
}

void export_zip(api& a, request_ptr r, const std::string& study, reply answer) {
  as_researcher(a, r, study, "", answer, [r, answer](storage& s, const std::string& study) {
    // The whole zip is made before the answer starts, so a storage failure still becomes a 503
    // rather than a download cut short.
    auto out = make_response(*r, http::status::ok, study_zip(s, study), "application/zip");
    out.set(http::field::content_disposition, "attachment; filename=\"study-" + study + ".zip\"");
    out.set(http::field::cache_control, "no-store");
    answer(out);
  });
}

void exclude(api& a, request_ptr r, const std::string& run, reply answer) {
  json::error_code ec;
  json::value v = json::parse(r->body(), ec);
  const json::object* o = ec ? nullptr : v.if_object();
  const json::value* flag = o && o->contains("excluded") ? &o->at("excluded") : nullptr;
  // Only true or false will do; 1 or "true" gets 400.
  if (!flag || !flag->is_bool()) return answer(plain(*r, http::status::bad_request, "give {\"excluded\": BOOL}"));
  if (!same_origin(*r)) return answer(plain(*r, http::status::forbidden, "not from this server's page"));
  // Copied out, because flag points into v, which is gone when the work runs.
  bool excluded = flag->as_bool();
  as_researcher(a, r, std::nullopt, run, answer, [&a, r, answer, excluded, run](storage&, const std::string&) {
    // Carries the result from the write to the function called after the commit; both hold it, as
    // this function will have returned.
    auto done = std::make_shared<bool>(false);
    // The change goes through the writer, not through the board's storage, and the request is
    // answered when the writer reports back.
    submit(*a.writer, {run, [=](storage& s) { *done = s.set_excluded(run, excluded); },
                       [&a, r, answer, done, run](bool committed) {
                         if (!committed) return answer(plain(*r, http::status::service_unavailable, "try again"));
                         if (!*done) return answer(plain(*r, http::status::not_found, "no such run"));
                         // The board is told only after the commit, so that no watcher is shown a
                         // change that was not kept.
                         board_run_changed(*a.watch, run);
                         auto out = plain(*r, http::status::no_content, "");
                         out.body().clear();
                         answer(out);
                       }});
  });
}

void run_file(api& a, request_ptr r, const std::string& run, const std::string& name, reply answer) {
  as_researcher(a, r, std::nullopt, run, answer, [r, name, answer, run](storage& s, const std::string&) {
    std::string bytes;
    bool found = false;
    if (name == "work-curve.svg") {
      // The picture is not among the stored writes but is made from the run when asked for; an
      // empty result counts as no such file.
      bytes = run_work_curve(s, run);
      found = !bytes.empty();
    } else {
      // A file is spread over many writes and is joined in the order storage gives them. found is
      // kept apart from bytes so that a file written with no bytes is sent empty, not refused.
      for (const write_row& w : s.writes(run))
        if (w.file == name) bytes += w.bytes, found = true;
    }
    if (!found) return answer(plain(*r, http::status::not_found, "the run has no such file"));
    answer(file_reply(*r, name, std::move(bytes)));
  });
}

}  // namespace

// True means the request was taken and will be answered; false leaves it to the caller. The
// request is moved from only on paths that return true, so the caller can still use it after
// false.
bool researcher_handle(api& a, request& r, const std::vector<std::string>& path, reply& answer) {
  bool get = r.method() == http::verb::get, post = r.method() == http::verb::post;
  bool look = get || r.method() == http::verb::head;
  // The dashboard: the page of a study, and its script and style.
  if (look && path.size() == 2 && path[0] == "studies" && valid_id(path[1])) return page(r, "index.html", answer), true;
  if (look && path.size() == 2 && path[0] == "dashboard") return page(r, path[1], answer), true;
  bool api_call = path.size() >= 4 && path[0] == "api" && valid_id(path[2]);
  if (api_call && get && path.size() == 5 && path[1] == "runs" && path[3] == "files") {
    // Decoded before the check, so that valid_file_name sees a percent-encoded character as what
    // it stands for.
    std::string name = url_decoded(path[4]).value_or("");
    if (name != "work-curve.svg" && !valid_file_name(name))
      return answer(plain(r, http::status::bad_request, "no such file name")), true;
    return run_file(a, std::make_shared<request>(std::move(r)), path[2], name, answer), true;
  }
  using call = void (*)(api&, request_ptr, const std::string&, reply);
  call chosen = nullptr;
  // This path has three parts and so fails api_call, which is why it checks the id itself.
  if (get && path.size() == 3 && path[0] == "api" && path[1] == "studies" && valid_id(path[2])) chosen = about;
  if (api_call && path.size() == 4 && path[1] == "studies") {
    if (post && path[3] == "login") chosen = login;
    if (post && path[3] == "logout") chosen = logout;
    if (get && path[3] == "runs") chosen = runs;
    if (get && path[3] == "events") chosen = events;
    if (get && path[3] == "export.zip") chosen = export_zip;
  }
  if (api_call && path.size() == 4 && path[1] == "runs" && post && path[3] == "exclude") chosen = exclude;
  if (!chosen) return false;
  // The request moves into shared ownership because its handler's work runs after this returns.
  // path[2] is the run's id for exclude and the study's for the others.
  chosen(a, std::make_shared<request>(std::move(r)), path[2], answer);
  return true;
}

}  // namespace server
