// A study as sumchart's tables take it: a folder named on the command line
// stands for every result file in it, the backups that digisum kept of an
// earlier file of the same name included, and files that share a name are
// told apart.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// The names as given, each folder among them replaced by its result files:
// NAME.exp and its backups NAME.exp.~N~, by name, each name's backups oldest
// (lowest N) first and the file under the name itself last. A file of a
// folder is named as folder/file, or file alone in "."; a folder that cannot
// be listed stays as it is, a name that cannot be read.
std::vector<std::string> report_study_names(const std::vector<std::string>& arguments);

// Warns on err, one line each, where a name's result files are of different
// subjects (digisum named both by the same three letters and attempt, and
// kept the earlier as a backup), and where a file named alone has backups
// beside it that are not among the names. Under no_name the subjects are
// not named.
void report_warn_of_shared_names(const std::vector<std::string>& names, bool no_name, std::FILE* err);
