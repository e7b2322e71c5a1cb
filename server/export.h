// A study's runs as files: FOLDER/RUN/NAME, each file its writes joined in seq order, byte for
// byte as the page wrote them, and FOLDER/runs.tsv listing every run, the ones cut short, the
// gaps that stayed and the runs the researcher excluded marked.
#pragma once
#include <string>

#include "server/storage.h"

namespace server {

// Throws std::runtime_error when a folder or file cannot be written. study: that study's runs
// alone; empty: every study's.
void export_runs(storage& s, const std::string& folder, const std::string& study = "");

// The study as one zip: RUN/NAME of every run, runs.tsv, and summary.csv, which is what `sumchart
// --summary summary.csv RUN...` writes in the export's folder.
std::string study_zip(storage& s, const std::string& study);
// A run's work curve as sumchart --plot draws it (SVG); empty when it has no result file to draw.
std::string run_work_curve(storage& s, const std::string& run);

}  // namespace server
