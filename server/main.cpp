// digisum-server: collects the page's records of an online study in a database and gives them
// back as the page's own files.
//   digisum-server study create NAME --db DB [--sheet FILE] [--panels FILE] [--row-limit N] [--texts NAME]
//                  [--consent FILE.html] [--participant-param NAME] [--completion-url URL | --completion-code CODE]
//                  [--links N]
//   digisum-server study list --db DB
//   digisum-server study close ID --db DB
//   digisum-server serve --db DB [--bind ADDR] [--port PORT] [--cert FILE --key FILE] [--site FOLDER]
//   digisum-server export --db DB FOLDER
#include <boost/json.hpp>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "formats/data_format.h"
#include "platform/platform.h"
#include "server/api.h"
#include "server/export.h"
#include "server/tokens.h"

namespace {

const char* const usage =
    "usage: digisum-server study create NAME --db DB [--sheet FILE] [--panels FILE] [--row-limit N] [--texts NAME]\n"
    "                            [--consent FILE.html] [--participant-param NAME]\n"
    "                            [--completion-url URL | --completion-code CODE] [--links N]\n"
    "       digisum-server study list --db DB\n"
    "       digisum-server study close ID --db DB\n"
    "       digisum-server serve --db DB [--bind ADDR] [--port PORT] [--cert FILE --key FILE] [--site FOLDER]\n"
    "                            [--threads N] [--read-timeout S] [--idle-timeout S] [--per-address N]\n"
    "       digisum-server export --db DB FOLDER\n";

// A usage error: its one line, then where the whole usage is.
int refuse(const std::string& why) {
  std::fprintf(stderr, "digisum-server: %s\nTry 'digisum-server --help' for more information.\n", why.c_str());
  return 64;
}

// --name VALUE pairs after the command's own words; the rest stays positional.
struct arguments {
  std::map<std::string, std::string> named;
  std::vector<std::string> positional;
  std::string fault;
};
arguments parse(int argc, char** argv, int from, const std::vector<std::string>& known) {
  arguments out;
  for (int i = from; i < argc; ++i) {
    std::string a = argv[i];
    if (a.rfind("--", 0) != 0) {
      out.positional.push_back(a);
      continue;
    }
    bool ok = false;
    for (const auto& k : known) ok |= k == a;
    if (!ok || i + 1 >= argc || out.named.count(a)) {
      out.fault = ok ? a + " needs one value" : "unknown option " + a;
      return out;
    }
    out.named[a] = argv[++i];
  }
  return out;
}

// Digits alone ("+5", " 5", "5x" are no number), from low to high.
bool number(const std::string& text, long low, long high, long& out) {
  out = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
    if (out > high) return false;
  }
  return !text.empty() && out >= low;
}

std::string default_site() {
  std::vector<std::string> places = {platform_program_folder() + "/../share/digisum/site", DIGISUM_SITE_DIR,
                                     DIGISUM_BUILD_SITE_DIR};
  std::error_code ec;
  for (const auto& p : places)
    if (std::filesystem::is_regular_file(p + "/index.html", ec)) return p;
  return {};
}

// A data file given to a study, opened as digisum opens its own: a regular file of at most
// largest_data_file bytes, never a FIFO or a device.
std::FILE* open_data_file(const std::string& path) {
  int fd = platform_open_own(path.c_str(), largest_data_file);
  std::FILE* file = fd < 0 ? nullptr : fdopen(fd, "rb");
  if (!file) {
    bool there = errno == EISDIR || errno == platform_not_regular || errno == platform_too_large;
    throw std::runtime_error((there ? "cannot read " : "cannot open ") + path + ": " + platform_error_text(errno));
  }
  return file;
}

// Its bytes, from the start; a sheet first refused as the window refuses it, with the same line.
std::string read_data_file(const std::string& path, bool sheet = false) {
  std::FILE* file = open_data_file(path);
  std::string refusal = sheet ? sheet_refusal(file, path.c_str()) : "";
  std::string bytes;
  if (refusal.empty()) {
    std::rewind(file);
    char chunk[65536];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file)) > 0;) bytes.append(chunk, n);
    if (std::ferror(file)) refusal = "cannot read " + path + ": " + platform_error_text(errno);
  }
  std::fclose(file);
  if (!refusal.empty()) throw std::runtime_error(refusal);
  return bytes;
}

// A completion URL the participant's browser is sent to: http or https, a host, nothing that could
// turn it into a script or another scheme.
bool web_address(const std::string& url) {
  auto starts = [&](const char* scheme) {
    std::size_t n = std::strlen(scheme);
    if (url.size() <= n) return false;
    for (std::size_t i = 0; i < n; ++i)
      if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
    return true;
  };
  std::size_t host = starts("https://") ? 8 : starts("http://") ? 7 : 0;
  if (!host || !server::valid_text(url, 2000) || url.find(' ') != std::string::npos) return false;
  return host < url.size() && url[host] != '/' && url[host] != '?' && url[host] != '#';
}

// A name a link's query may carry: letters, digits and - _ . ~, as a recruiter's own names are.
bool parameter_name(const std::string& name) {
  if (name.empty() || name.size() > 64) return false;
  for (char c : name)
    if (!std::isalnum(static_cast<unsigned char>(c)) && !std::strchr("-_.~", c)) return false;
  return true;
}

int study_create(const arguments& a) {
  if (!a.fault.empty()) return refuse(a.fault);
  if (a.positional.size() != 1 || !a.named.count("--db")) return refuse("study create needs NAME and --db DB");
  auto given = [&](const char* name) { return a.named.count(name) > 0; };
  auto value = [&](const char* name) { return given(name) ? a.named.at(name) : std::string(); };
  const std::string& name = a.positional[0];
  if (name.empty() || !server::valid_text(name, 200))
    return refuse("NAME is up to 200 bytes of UTF-8 text, no control");
  long links = 0, row_limit = 0;
  if (given("--links") && !number(value("--links"), 1, 100000, links))
    return refuse("--links takes a number from 1 to 100000");
  if (given("--row-limit") && !number(value("--row-limit"), 1, 32767, row_limit))
    return refuse("--row-limit takes a whole number of ticks from 1 to 32767, not \"" + value("--row-limit") + "\"");
  if (given("--texts") && !text_set_name_valid(value("--texts")))
    return refuse("no text set \"" + value("--texts") + "\": a NAME is letters, digits, - and _");
  if (given("--participant-param") && !parameter_name(value("--participant-param")))
    return refuse("--participant-param takes a name of letters, digits and - _ . ~ (up to 64), not \"" +
                  value("--participant-param") + "\"");
  if (given("--completion-url") && given("--completion-code"))
    return refuse("--completion-url and --completion-code exclude each other: give one");
  if (given("--completion-url") && !web_address(value("--completion-url")))
    return refuse("--completion-url takes an http:// or https:// address, not \"" + value("--completion-url") + "\"");
  if (given("--completion-code") &&
      (value("--completion-code").empty() || !server::valid_text(value("--completion-code"), 200)))
    return refuse("--completion-code takes up to 200 bytes of UTF-8 text, no control");

  // The files as they are, checked before anything is stored: a study that cannot serve is never made.
  server::new_study n;
  if (given("--sheet")) n.files.push_back({"DIGISUM.NUM", read_data_file(value("--sheet"), true)});
  // The window takes any key images it can read (admin/panels.cpp checks nothing more): so does a study.
  if (given("--panels")) n.files.push_back({"panels.ptn", read_data_file(value("--panels"))});
  if (given("--consent")) {
    std::string bytes = read_data_file(value("--consent"));
    if (!server::valid_utf8(bytes)) throw std::runtime_error(value("--consent") + ": not UTF-8 text");
    n.files.push_back({"consent.html", bytes});
  }
  auto or_null = [&](const char* option) -> boost::json::value {
    if (!given(option)) return nullptr;
    return boost::json::string(value(option));
  };
  boost::json::object settings{{"row_limit", row_limit ? boost::json::value(row_limit) : boost::json::value(nullptr)},
                               {"texts", or_null("--texts")},
                               {"participant_param", or_null("--participant-param")},
                               {"completion_url", or_null("--completion-url")},
                               {"completion_code", or_null("--completion-code")}};

  auto s = server::open_storage(value("--db"));
  std::string token = server::random_id(16);
  n.id = server::random_id(9);
  n.name = name;
  n.settings = boost::json::serialize(settings);
  n.researcher_hash = server::token_hash(token);
  n.created = server::utc_now();
  n.single_use = links > 0;
  // Without --links the study's one open link is the study's own id: /s/ID.
  for (long i = 0; i < links; ++i) n.link_ids.push_back(server::random_id(12));
  if (!links) n.link_ids.push_back(n.id);
  s.transaction([&] { s.create_study(n); });
  boost::json::array list;
  if (links)
    for (const auto& l : n.link_ids) list.emplace_back("/p/" + l);
  boost::json::object out{{"study", n.id}};
  out["open_link"] = links ? boost::json::value(nullptr) : boost::json::value("/s/" + n.id);
  out["links"] = list;
  out["researcher_token"] = token;  // shown this once: the database keeps only its hash
  std::printf("%s\n", boost::json::serialize(out).c_str());
  return 0;
}

// One line a study: a TSV for a spreadsheet or R. A name of the first schema was not checked: its
// tabs and line ends are shown as spaces, so that each study stays one line.
int study_list(const arguments& a) {
  if (!a.positional.empty() || !a.named.count("--db")) return refuse("study list needs --db DB");
  auto s = server::open_storage(a.named.at("--db"));
  std::string out = "id\tname\tcreated\tclosed\truns\tfinished\n";
  for (const server::study_row& st : s.studies()) {
    std::string name = st.name;
    for (char& c : name)
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = ' ';
    out += st.id + "\t" + name + "\t" + st.created + "\t" + (st.closed ? "yes" : "no") + "\t" +
           std::to_string(st.runs) + "\t" + std::to_string(st.finished) + "\n";
  }
  std::fputs(out.c_str(), stdout);
  return 0;
}

int study_close(const arguments& a) {
  if (a.positional.size() != 1 || !a.named.count("--db")) return refuse("study close needs ID and --db DB");
  auto s = server::open_storage(a.named.at("--db"));
  bool closed = false;
  s.transaction([&] { closed = s.close_study(a.positional[0]); });
  if (!closed) throw std::runtime_error("no study " + a.positional[0]);
  return 0;
}

int serve(const arguments& a) {
  if (!a.positional.empty() || !a.named.count("--db")) return refuse("serve needs --db DB");
  if (a.named.count("--cert") != a.named.count("--key")) return refuse("--cert and --key go together");
  server::http_options o;
  long n = 0;
  const std::pair<const char*, int*> whole[] = {{"--threads", &o.threads},
                                                {"--read-timeout", &o.read_seconds},
                                                {"--idle-timeout", &o.idle_seconds},
                                                {"--per-address", &o.per_address}};
  for (auto [name, into] : whole) {
    if (!a.named.count(name)) continue;
    if (!number(a.named.at(name), 1, 100000, n)) return refuse(std::string(name) + " takes a number from 1 to 100000");
    *into = int(n);
  }
  if (a.named.count("--port")) {
    if (!number(a.named.at("--port"), 0, 65535, n)) return refuse("--port takes a number from 0 to 65535");
    o.port = static_cast<unsigned short>(n);
  }
  if (a.named.count("--bind")) o.bind = a.named.at("--bind");
  if (a.named.count("--cert")) o.cert = a.named.at("--cert"), o.key = a.named.at("--key");

  server::api state;
  std::string site = a.named.count("--site") ? a.named.at("--site") : default_site();
  state.site = server::load_site(site);
  if (state.site.files.empty())
    std::fprintf(stderr, "digisum-server: no page to serve (%s); the API alone\n",
                 site.empty() ? "none found" : site.c_str());
  state.writer = server::start_committer(server::open_storage(a.named.at("--db")));
  o.body_limit = server::body_limit;
  o.handle = [&state](server::request&& r, server::reply answer) {
    server::handle(state, std::move(r), std::move(answer));
  };
  bool tls = !o.cert.empty();
  o.listening = [&](unsigned short port) {
    std::printf("digisum-server: serving on %s://%s:%u/\n", tls ? "https" : "http", o.bind.c_str(), port);
    std::fflush(stdout);
  };
  o.stopping = [&] { server::stop_committer(*state.writer); };
  server::serve_http(o);
  return 0;
}

int export_command(const arguments& a) {
  if (a.positional.size() != 1 || !a.named.count("--db")) return refuse("export needs --db DB and FOLDER");
  auto s = server::open_storage(a.named.at("--db"));
  server::export_runs(s, a.positional[0]);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  platform_prepare_process();
  std::string command = argc > 1 ? argv[1] : "";
  if (command == "--version") return std::printf("digisum-server %s\n", DIGISUM_VERSION), 0;
  if (command == "--help") return std::printf("%s", usage), 0;
  try {
    std::string sub = command == "study" && argc > 2 ? argv[2] : "";
    if (sub == "create")
      return study_create(parse(argc, argv, 3,
                                {"--db", "--links", "--sheet", "--panels", "--row-limit", "--texts", "--consent",
                                 "--participant-param", "--completion-url", "--completion-code"}));
    if (sub == "list" || sub == "close") {
      auto a = parse(argc, argv, 3, {"--db"});
      if (!a.fault.empty()) return refuse(a.fault);
      return sub == "list" ? study_list(a) : study_close(a);
    }
    if (command == "study") return refuse("study takes create, list or close");
    if (command == "serve") {
      auto a = parse(argc, argv, 2,
                     {"--db", "--bind", "--port", "--cert", "--key", "--site", "--threads", "--read-timeout",
                      "--idle-timeout", "--per-address"});
      return a.fault.empty() ? serve(a) : refuse(a.fault);
    }
    if (command == "export") {
      auto a = parse(argc, argv, 2, {"--db"});
      return a.fault.empty() ? export_command(a) : refuse(a.fault);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "digisum-server: %s\n", e.what());
    return 1;
  }
  return refuse(command.empty() ? "a command is needed" : "unknown command " + command);
}
