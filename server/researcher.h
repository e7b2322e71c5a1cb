// The researcher's side of the API and the dashboard: every call behind the study's researcher
// token, given as `Authorization: Bearer TOKEN` or by the login cookie the dashboard's form sets.
//   GET  /studies/ID                      the dashboard (embedded; its form logs in)
//   POST /api/studies/ID/login            {"token": T}: the cookie; /logout ends it
//   GET  /api/studies/ID                  the study: name, created, closed, open link
//   GET  /api/studies/ID/runs             every run of the study, as JSON
//   GET  /api/studies/ID/events           server-sent events: a run object at each change
//   GET  /api/studies/ID/export.zip       every run's files, runs.tsv and summary.csv
//   GET  /api/runs/RUN/files/NAME         a run's file; work-curve.svg its picture
//   POST /api/runs/RUN/exclude            {"excluded": bool}
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "server/api.h"

namespace server {

// The logins: per session id's hash its study and when it lapses. In memory: a restart means
// logging in again. Used on the board's thread alone.
struct researcher_logins {
  struct login {
    std::string study;
    std::int64_t until_ms = 0;
  };
  std::map<std::string, login> by_hash;
};

// Answers the request when it is one of the researcher's; false (nothing answered) when not.
bool researcher_handle(api& a, request& r, const std::vector<std::string>& path, reply& answer);

// The dashboard's files, made into the program from server/dashboard/ when it is built.
const std::map<std::string, std::string>& dashboard_files();

}  // namespace server
