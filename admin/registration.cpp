#include "admin/registration.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "admin/collect_queue.h"
#include "admin/data_files.h"
#include "admin/session_log.h"
#include "admin/sheet.h"
#include "admin/texts.h"
#include "pc98/beeper.h"
#include "pc98/console.h"
#include "pc98/graphics.h"
#include "pc98/host.h"
#include "pc98/message.h"
#include "pc98/ticks.h"
#include "platform/platform.h"

std::FILE* result_file = nullptr;
char result_file_name[10];
char record_line[81];

namespace {
std::string kept_backup;          // the backup that this run made of an earlier file, for the session log
bool unsynced = false;            // records put since the last sync
std::int64_t unsynced_from = -1;  // where they begin

void error_beep() {
  beep_switch(1);
  tick_delay(4);
  beep_switch(0);
}

bool same_file(const platform_entry& a, const platform_entry& b) { return a.id[0] == b.id[0] && a.id[1] == b.id[1]; }

// The number one above the highest NAME.~N~ kept so far.
long next_backup_number(const std::string& prefix) {
  long highest = 0;
  for (const std::string& other : platform_names_in(".")) {
    if (other.compare(0, prefix.size(), prefix) != 0 || other.back() != '~') continue;
    long n = std::strtol(other.c_str() + prefix.size(), nullptr, 10);
    // Numbers no run reaches are passed over, so that counting on from the highest cannot overflow.
    if (n > highest && n < 1000000000) highest = n;
  }
  return highest + 1;
}

// The earlier file was taken from the name by another run, which keeps it under a backup of its
// own after linking it there: this run's link of it would be a second copy.
void drop_second_link(const std::string& backup) {
  platform_entry kept;
  if (platform_look_at(backup.c_str(), &kept) && kept.links >= 2) platform_remove(backup.c_str());
}

// Puts `from` under the first free NAME.~N~ from n on, never replacing anything: renameat2 where the
// file system has it; elsewhere (FUSE without rename2, some network file systems: EINVAL or ENOSYS)
// a hard link under the new name, then the old name taken away. Returns false when `from` is gone.
bool move_to_backup(const char* from, const std::string& prefix, long n) {
  static bool no_rename2 = false;
  for (;; ++n) {
    std::string backup = prefix + std::to_string(n) + "~";
    if (!no_rename2) {
      if (platform_rename_no_replace(from, backup.c_str()) == 0) {
        kept_backup = backup;
        return true;
      }
      if (errno == EINVAL || errno == ENOSYS) no_rename2 = true;
    }
    if (no_rename2) {
      if (platform_link(from, backup.c_str()) == 0) {
        // Another run may have taken the old name aside since the link, and put its own new file
        // there: the name is taken aside under one of this run's own, and the file there is removed
        // only when the backup holds it.
        std::string aside = std::string(from) + ".~keep-" + std::to_string(platform_process_id()) + "~";
        platform_entry kept, taken;
        if (!platform_look_at(backup.c_str(), &kept) || rename(from, aside.c_str()) != 0) {
          if (errno != ENOENT)
            msg_fail(3, "cannot keep the earlier %s as %s: %s", from, backup.c_str(), std::strerror(errno));
          drop_second_link(backup);
          if (platform_look_at(backup.c_str(), &kept)) kept_backup = backup;
          return true;
        }
        if (platform_look_at(aside.c_str(), &taken) && same_file(kept, taken)) {
          platform_remove(aside.c_str());
          kept_backup = backup;
          return true;
        }
        // Someone else's new file: it goes on under a backup of its own.
        drop_second_link(backup);
        return move_to_backup(aside.c_str(), prefix, n + 1);
      }
    }
    if (errno == ENOENT) return false;
    if (errno != EEXIST)
      msg_fail(3, "cannot keep the earlier %s as %s: %s", from, backup.c_str(), std::strerror(errno));
  }
}

// An earlier result file of the same name is kept as NAME.~N~, N one above the highest kept so far.
// changed: kept, not overwritten, so a repeated name never loses an earlier run's answers.
void keep_earlier_file(const char* name) {
  platform_entry found;
  if (!platform_look_at(name, &found)) return;
  if (!found.file_or_link) msg_fail(3, "cannot create %s: something that is not a file has that name", name);
  std::string prefix = std::string(name) + ".~";
  move_to_backup(name, prefix, next_backup_number(prefix));
}

// The earlier file kept aside, then the run's own created; runs that race for the name each try
// again until one of them holds a file of its own (another run may keep it aside in turn later:
// every file ends whole, at the name or under a backup).
int create_result_file(const char* name) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    keep_earlier_file(name);
    int fd = platform_create_new(name);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

// Syncs the records put since the last sync; false, with errno, when that fails and they are taken back.
bool sync_pending() {
  if (!result_file || !unsynced) return true;
  unsynced = false;
  if (platform_sync(fileno(result_file))) {
    collect_sync();
    return true;
  }
  int error = errno;
  if (unsynced_from >= 0) (void)platform_truncate(fileno(result_file), unsynced_from);
  collect_take_back();
  errno = error;
  return false;
}

// An abort in an answer's click sound comes before that answer's sync: it is made here, and the
// abort's own status stands.
void sync_at_abort(int) {
  if (!sync_pending()) msg_say("cannot write %s: %s", result_file_name, std::strerror(errno));
}
}  // namespace

void reg_read_field(int column, int row, int max_chars, char* buffer, int digits_only) {
  con_locate(column, row);
  for (int i = 0; i < max_chars; ++i) con_print("_");
  con_locate(column, row);
  int count = 0;
  for (;;) {
    int key = con_read_key();
    if (key == '\r') {
      buffer[count] = '\0';
      return;
    }
    if (key == '\b') {
      if (count == 0) {
        error_beep();
      } else {
        --column;
        con_locate(column, row);
        con_print("_");
        con_locate(column, row);
        --count;
      }
    } else if (key >= 0x1C && key <= 0x1F) {
      // kept: the cursor keys' codes are ignored
    } else if (digits_only == 1 && (key < '0' || key > '9')) {
      // a letter in a number field is dropped without a sound
    } else if (count >= max_chars) {
      error_beep();
    } else {
      con_locate(column, row);
      ++column;
      char byte = static_cast<char>(key);
      con_write(&byte, 1);
      buffer[count++] = byte;
    }
  }
}

void reg_ask_subject(char* subject_name, char* attempt_text, char* age_text, char* sex_text) {
  struct question {
    text_id prompt, field;
    int digits_only;
    char* buffer;
  };
  const question questions[] = {
      {text_id::reg_name, text_id::reg_name_field, 0, subject_name},
      {text_id::reg_age, text_id::reg_age_field, 1, age_text},
      {text_id::reg_sex, text_id::reg_sex_field, 1, sex_text},
      {text_id::reg_attempt, text_id::reg_attempt_field, 1, attempt_text},
  };
  con_clear();
  gr_cls();
  // changed: keys typed with the start question's answer ("y" and Enter, out of habit) are
  // dropped: an Enter left over would end the name field empty and shift every later answer.
  kbd_flush();
  for (const question& q : questions) {
    text_say(q.prompt);
    const placed_text& field = text_of(q.field);
    con_attr(field.attribute);
    reg_read_field(field.column, field.row, text_field_width(q.field), q.buffer, q.digits_only);
  }
  con_clear();
}

void reg_build_file_name(const char* subject_name, const char* attempt_text) {
  std::snprintf(result_file_name, sizeof result_file_name, "%.3s%.2s.exp", subject_name, attempt_text);
}

void reg_date_text(const std::tm& when, char* out) {
  static const char* const weekdays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::snprintf(out, 25, "%s %s %02d %02d:%02d:%02d %04d", weekdays[when.tm_wday % 7], months[when.tm_mon % 12],
                when.tm_mday % 100, when.tm_hour % 100, when.tm_min % 100, when.tm_sec % 100,
                (when.tm_year + 1900) % 10000);
}

void reg_open_files(const char* subject_name, const char* attempt_text, const char* age_text, const char* sex_text) {
  number_file = data_open(sheet_path, largest_data_file, 1);
  sheet_check(sheet_path);
  reg_build_file_name(subject_name, attempt_text);
  // A name whose first characters a file system reads as a drive or a folder makes no file.
  // changed: refused before the test, rather than writing into another folder or failing unseen.
  if (std::strcspn(subject_name, platform_name_stops()) < std::min<std::size_t>(3, std::strlen(subject_name)))
    msg_fail(3, "the name \"%s\" cannot make a result file name", subject_name);
  int fd = create_result_file(result_file_name);
  if (fd < 0 || !(result_file = fdopen(fd, "wb")))
    msg_fail(3, "cannot create %s: %s", result_file_name, std::strerror(errno));
  // changed: said, so that the operator knows two runs (two subjects, maybe) share the name.
  if (!kept_backup.empty()) msg_say("an earlier %s is kept as %s", result_file_name, kept_backup.c_str());
  host_watch(nullptr, sync_at_abort);
  char date[25];
  reg_date_text(host_local_time(), date);
  std::snprintf(record_line, sizeof record_line, "H:Digisum Test,%s,%s,%s,%s,%s\n", date, subject_name, age_text,
                sex_text, result_file_name);
  collect_participant(subject_name);
  result_write(record_line);
  std::string header(record_line + 2, std::strcspn(record_line + 2, "\n"));
  session_log_file(result_file_name, kept_backup.empty() ? nullptr : kept_backup.c_str(), header.c_str());
}

const char* reg_kept_backup() { return kept_backup.empty() ? nullptr : kept_backup.c_str(); }

// Every record reaches the file as it is written, so an aborted run keeps every answer given.
// A record that cannot be written whole is taken back: the file never ends in a part of one.
// changed: each record flushed as written and a failed write ends the run (3), not unseen.
void result_put(const char* text) {
  const std::int64_t complete = ftello(result_file);
  std::string bytes;
  for (; *text; ++text) {
    if (*text == '\n') bytes += '\r';
    bytes += *text;
  }
  std::fwrite(bytes.data(), 1, bytes.size(), result_file);
  // Flushed: in the system's hands, so a kill or an abort after this keeps the record.
  if (std::fflush(result_file) != 0 || std::ferror(result_file)) {
    int error = errno;
    platform_discard_buffered(result_file);
    if (complete >= 0) (void)platform_truncate(fileno(result_file), complete);
    msg_fail(3, "cannot write %s: %s", result_file_name, std::strerror(error));
  }
  if (!unsynced) unsynced_from = complete;
  unsynced = true;
  collect_put(result_file_name, bytes);
}

// changed: every record made durable (a power loss after this keeps it); one that cannot be is
// taken back with those put since the last sync, and the run ends (3).
void result_sync() {
  if (!sync_pending()) msg_fail(3, "cannot write %s: %s", result_file_name, std::strerror(errno));
}

void result_write(const char* text) {
  result_put(text);
  result_sync();
}

void result_close() {
  result_sync();
  // The records went into a file that is no longer there (it, or its folder, was removed during the
  // run): the run did not keep them, which is no normal end.
  // changed: a failure (3), where the run would have ended as if all were kept.
  if (platform_was_removed(fileno(result_file))) {
    std::fclose(result_file);
    result_file = nullptr;
    msg_fail(3, "%s was removed during the run, or its folder was: the records are lost", result_file_name);
  }
  int failed = std::fclose(result_file);
  result_file = nullptr;
  if (failed != 0) msg_fail(3, "cannot close %s: %s", result_file_name, std::strerror(errno));
}
