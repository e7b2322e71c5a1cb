// What digisum's session log (digisum.log, one JSON object a line, beside the
// result file) says of the run that wrote a result file: its settings and how
// it ended.
#pragma once

#include <optional>
#include <string>

struct report_session {
  bool found = false;                  // a "file" line whose header is the file's
  std::string run;                     // its run's text
  std::string utc_offset;              // the "file" line's time's offset from UTC ("+09:00"); empty if none
  std::optional<long long> row_limit;  // the "start" line's, in ticks
  std::string version;                 // the "start" line's
  std::string sheet_sha256;            // the "start" line's sheet
  bool ended = false;                  // the run's "end" line is there
  std::string abort;                   // its abort; empty for a normal end
};

// The log of the folder that holds result_path, searched for the last "file"
// line whose header equals header (the H record after "H:"), then for that
// run's "start" and "end" lines. A line that does not parse is skipped;
// nothing found leaves found false.
report_session report_session_of(const std::string& result_path, const std::string& header);

// The log's lines are JSON; exposed for the tests. The value of a top-level
// member of one line: a string (escapes undone, as UTF-8; key + "#bytes"
// gives an older log's \u00XX escapes as those bytes), a number as its text, or nothing when the line does not parse or
// lacks it, or the member is of another kind. A dotted key ("sheet.sha256") reaches into an object.
std::optional<std::string> report_json_member(const std::string& line, const std::string& key);
