// A study's runs as files: FOLDER/RUN/NAME, each file its writes joined in seq order, byte for
// byte as the page wrote them, and FOLDER/runs.tsv listing every run, the ones cut short and the
// gaps that stayed marked.
#pragma once
#include <string>

#include "server/storage.h"

namespace server {

// Throws std::runtime_error when a folder or file cannot be written.
void export_runs(storage& s, const std::string& folder);

}  // namespace server
