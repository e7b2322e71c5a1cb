#include "admin/collect_queue.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "admin/session_log.h"
#include "admin/utf8.h"
#include "pc98/host.h"
#include "pc98/message.h"
#include "platform/platform.h"

namespace {
const collect_sender* sender = nullptr;
collect_link study_link;
std::string queue_name;
int queue_fd = -1;
bool opened = false, failed = false, ended = false;
std::int64_t seq = 0;
std::int64_t queue_size = 0;      // what the queue holds
std::int64_t synced_size = 0;     // of which durable, and so sendable
std::int64_t unsynced_from = -1;  // where the writes put since the last sync begin

bool id_character(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}
bool valid_id(const std::string& id) {
  if (id.empty() || id.size() > 64) return false;
  for (char c : id)
    if (!id_character(c)) return false;
  return true;
}

// A file's name as the page gives it to the server: UTF-8 as itself, every other byte "%XX".
std::string page_file_name(const std::string& name) {
  std::string out;
  for (std::size_t at = 0; at < name.size();) {
    if (std::size_t length = utf8_length(name, at)) {
      out.append(name, at, length);
      at += length;
    } else {
      char escape[4];
      std::snprintf(escape, sizeof escape, "%%%02X", static_cast<unsigned char>(name[at++]));
      out += escape;
    }
  }
  return out;
}

// The name as the server takes a participant: UTF-8 without control characters (a byte that is not
// UTF-8 is U+FFFD, a control "?", as on the operator's terminal).
std::string participant_text(const std::string& name) {
  std::string out;
  for (std::size_t at = 0; at < name.size();) {
    const std::size_t length = utf8_length(name, at);
    const unsigned char c = static_cast<unsigned char>(name[at]);
    if (length == 0)
      out += "\xEF\xBF\xBD";
    else if (c < 0x20 || c == 0x7F)
      out += '?';
    else
      out.append(name, at, length);
    at += length ? length : 1;
  }
  while (out.size() > 200) {  // the most the server takes: the last whole character dropped
    while ((static_cast<unsigned char>(out.back()) & 0xC0) == 0x80) out.pop_back();
    out.pop_back();
  }
  return out;
}

// The collection is the study's, never the run's need: its first failure is said once and the run
// goes on with its files as always; what was synced before is still sent.
void give_up(int error) {
  if (!failed)
    msg_say("cannot write %s: %s; the run goes on without the server", queue_name.c_str(), platform_error_text(error));
  failed = true;
}

// The queue is made at the run's first write, named by the run's id (every run its own, whatever
// its result file's name), and held locked, so that no other digisum in the folder sends it too.
bool open_queue() {
  if (opened) return queue_fd >= 0;
  opened = true;
  const std::string own = std::to_string(platform_wall_ms()) + "-" + std::to_string(platform_process_id());
  std::string run = valid_id(session_log_run()) ? session_log_run() : own;
  queue_name = collect_queue_prefix + run + collect_queue_suffix;
  int created = platform_create_new(queue_name.c_str());
  if (created < 0 && errno == EEXIST && run != own) {  // a run id given twice in the folder
    queue_name = collect_queue_prefix + (run = own) + collect_queue_suffix;
    created = platform_create_new(queue_name.c_str());
  }
  if (created < 0) return give_up(errno), false;
  close(created);
  queue_fd = platform_open_append(queue_name.c_str());
  if (queue_fd < 0 || !platform_try_lock(queue_fd)) return give_up(errno), false;
  const std::string header = "digisum-queue 1 " + run + " " + study_link.url + "\n";
  if (platform_write(queue_fd, header.data(), header.size()) != static_cast<int>(header.size()) ||
      !platform_sync(queue_fd))
    return give_up(errno), false;
  queue_size = synced_size = static_cast<std::int64_t>(header.size());
  host_watch(nullptr, collect_end);  // after the log's own watcher: its end line comes first
  sender->start(queue_name.c_str());
  return true;
}

void append(const std::string& entry) {
  if (failed || !open_queue()) return;
  const int written = platform_write(queue_fd, entry.data(), entry.size());
  if (written != static_cast<int>(entry.size())) {
    if (written > 0) (void)platform_truncate(queue_fd, queue_size);
    return give_up(written < 0 ? errno : ENOSPC);
  }
  if (unsynced_from < 0) unsynced_from = queue_size;
  queue_size += static_cast<std::int64_t>(entry.size());
}

// Reads a decimal number ending at `stop`; false when there is none.
bool number_at(const std::string& data, std::size_t* at, char stop, std::int64_t* out) {
  std::int64_t n = 0;
  std::size_t i = *at;
  for (; i < data.size() && data[i] >= '0' && data[i] <= '9' && i - *at < 15; ++i) n = n * 10 + (data[i] - '0');
  if (i == *at || i >= data.size() || data[i] != stop) return false;
  *at = i + 1;
  *out = n;
  return true;
}
}  // namespace

bool collect_parse_url(const std::string& url, collect_link* out) {
  std::size_t scheme = url.compare(0, 7, "http://") == 0 ? 7 : url.compare(0, 8, "https://") == 0 ? 8 : 0;
  if (scheme == 0 || url.size() > 1024) return false;
  for (unsigned char c : url)
    if (c <= 0x20 || c >= 0x7F || c == '"' || c == '\\') return false;
  const std::size_t path = url.find('/', scheme);
  // No user or password in it (they would be sent, and shown): the token is the key.
  if (path == std::string::npos || path == scheme || url.find_first_of("@?#") != std::string::npos) return false;
  const std::size_t last = url.rfind('/');
  if (last < 2 || url[last - 2] != '/' || (url[last - 1] != 's' && url[last - 1] != 'p') || last - 2 < path)
    return false;
  const std::string id = url.substr(last + 1);
  if (!valid_id(id)) return false;
  *out = collect_link{url, url.substr(0, last - 2), url[last - 1] == 'p', id};
  return true;
}

void collect_use(const collect_sender* chosen, const collect_link& given) {
  sender = chosen;
  study_link = given;
}

void collect_put(const char* file, const std::string& bytes) {
  if (!sender || ended) return;
  const std::string name = page_file_name(file);
  append("w " + std::to_string(++seq) + " " + std::to_string(name.size()) + " " + std::to_string(bytes.size()) + "\n" +
         name + bytes + "\n");
}

void collect_sync() {
  if (!sender || failed || queue_fd < 0 || synced_size == queue_size) return;
  if (!platform_sync(queue_fd)) return give_up(errno);
  synced_size = queue_size;
  unsynced_from = -1;
  sender->wake(synced_size);
}

// changed: new. The writes that the result file took back (a sync that failed) are never sent.
void collect_take_back() {
  if (!sender || queue_fd < 0 || unsynced_from < 0) return;
  if (platform_truncate(queue_fd, unsynced_from) != 0) return give_up(errno);
  queue_size = unsynced_from;
  unsynced_from = -1;
}

void collect_participant(const char* name) {
  if (!sender || ended) return;
  const std::string text = participant_text(name);
  append("p " + std::to_string(text.size()) + "\n" + text + "\n");
  collect_sync();
}

void collect_end(int status) {
  if (!sender || ended || !opened) return;
  append("e " + std::to_string(status) + "\n");
  collect_sync();
  ended = true;
  sender->finish();
}

bool queue_read_header(const std::string& data, std::string* run, std::string* url, std::size_t* size) {
  const std::string magic = "digisum-queue 1 ";
  const std::size_t end = data.find('\n');
  if (data.compare(0, magic.size(), magic) != 0 || end == std::string::npos) return false;
  const std::string rest = data.substr(magic.size(), end - magic.size());
  const std::size_t space = rest.find(' ');
  if (space == std::string::npos) return false;
  *run = rest.substr(0, space);
  *url = rest.substr(space + 1);
  *size = end + 1;
  return valid_id(*run);
}

long queue_read_entry(const std::string& data, std::size_t at, queue_entry* out) {
  if (at + 2 > data.size()) return 0;
  const std::size_t start = at;
  const char kind = data[at];
  if (data[at + 1] != ' ' || (kind != 'w' && kind != 'p' && kind != 'e')) return -1;
  at += 2;
  std::int64_t first = 0, name_size = 0, size = 0;
  if (data.find('\n', at) == std::string::npos) return data.size() - at < 64 ? 0 : -1;
  if (kind == 'e') {
    if (!number_at(data, &at, '\n', &first)) return -1;
    *out = queue_entry{kind, 0, "", "", static_cast<int>(first)};
    return static_cast<long>(at - start);
  }
  if (kind == 'w' && (!number_at(data, &at, ' ', &first) || !number_at(data, &at, ' ', &name_size))) return -1;
  if (!number_at(data, &at, '\n', &size)) return -1;
  if (name_size > 4096 || size > (1 << 20)) return -1;
  if (data.size() < at + name_size + size + 1) return 0;
  if (data[at + name_size + size] != '\n') return -1;
  *out = queue_entry{kind, first, data.substr(at, name_size), data.substr(at + name_size, size), 0};
  return static_cast<long>(at + name_size + size + 1 - start);
}
