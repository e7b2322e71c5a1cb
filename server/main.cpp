// digisum-server: collects the page's records of an online study in a database and gives them
// back as the page's own files.
//   digisum-server study create NAME --db DB [--links N]
//   digisum-server serve --db DB [--bind ADDR] [--port PORT] [--cert FILE --key FILE] [--site FOLDER]
//   digisum-server export --db DB FOLDER
#include <boost/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "server/api.h"
#include "server/board.h"
#include "server/export.h"
#include "server/researcher.h"
#include "server/tokens.h"

namespace {

const char* const usage =
    "usage: digisum-server study create NAME --db DB [--links N]\n"
    "       digisum-server serve --db DB [--bind ADDR] [--port PORT] [--cert FILE --key FILE] [--site FOLDER]\n"
    "                            [--threads N] [--read-timeout S] [--idle-timeout S] [--per-address N]\n"
    "       digisum-server export --db DB FOLDER\n";

int refuse(const std::string& why) {
  std::fprintf(stderr, "digisum-server: %s\n%s", why.c_str(), usage);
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

bool number(const std::string& text, long low, long high, long& out) {
  char* end = nullptr;
  errno = 0;
  out = std::strtol(text.c_str(), &end, 10);
  return !text.empty() && *end == 0 && errno == 0 && out >= low && out <= high;
}

std::string default_site() {
  std::vector<std::string> places = {platform_program_folder() + "/../share/digisum/site", DIGISUM_SITE_DIR,
                                     DIGISUM_BUILD_SITE_DIR};
  std::error_code ec;
  for (const auto& p : places)
    if (std::filesystem::is_regular_file(p + "/index.html", ec)) return p;
  return {};
}

int study_create(const arguments& a) {
  if (!a.fault.empty()) return refuse(a.fault);
  if (a.positional.size() != 1 || !a.named.count("--db")) return refuse("study create needs NAME and --db DB");
  long links = 0;
  if (a.named.count("--links") && !number(a.named.at("--links"), 1, 100000, links))
    return refuse("--links takes a number from 1 to 100000");
  auto s = server::open_storage(a.named.at("--db"));
  std::string id = server::random_id(9), token = server::random_id(16);
  // Without --links the study's one open link is the study's own id: /s/ID.
  std::vector<std::string> link_ids;
  for (long i = 0; i < links; ++i) link_ids.push_back(server::random_id(12));
  server::new_study n{id,
                      a.positional[0],
                      "{}",
                      server::token_hash(token),
                      server::utc_now(),
                      links > 0,
                      links ? link_ids : std::vector{id},
                      {}};
  s.transaction([&] { s.create_study(n); });
  boost::json::array list;
  for (const auto& l : link_ids) list.emplace_back("/p/" + l);
  boost::json::object out{{"study", id}, {"links", list}, {"researcher_token", token}};
  if (links)
    out["open_link"] = nullptr;
  else
    out["open_link"] = "/s/" + id;
  std::printf("%s\n", boost::json::serialize(out).c_str());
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
  // The researcher's side reads through a connection of its own, so that it never holds up a write.
  state.watch = server::start_board(server::open_storage(a.named.at("--db")));
  state.logins = std::make_shared<server::researcher_logins>();
  o.body_limit = server::body_limit;
  o.handle = [&state](server::request&& r, server::reply answer) {
    server::handle(state, std::move(r), std::move(answer));
  };
  bool tls = !o.cert.empty();
  state.tls = tls;
  o.listening = [&](unsigned short port) {
    std::printf("digisum-server: serving on %s://%s:%u/\n", tls ? "https" : "http", o.bind.c_str(), port);
    std::fflush(stdout);
  };
  o.stopping = [&] {
    server::stop_board(*state.watch);
    server::stop_committer(*state.writer);
  };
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
    if (command == "study" && argc > 2 && std::string(argv[2]) == "create")
      return study_create(parse(argc, argv, 3, {"--db", "--links"}));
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
