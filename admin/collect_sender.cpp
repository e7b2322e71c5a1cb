#include "admin/collect_sender.h"

#include <curl/curl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <deque>
#include <thread>
#include <vector>

#include "pc98/message.h"
#include "platform/platform.h"

// changed: new. A lab's seats send their runs to the study server as the page does.
// A thread, not a child process: the researcher's token stays in this process's memory (a child
// would have to be handed it), the queue file is the only thing the two sides share (no protocol
// between processes), and nothing outlives the program to race the next run for a queue. The
// subject's side never waits for it: the main thread appends to the queue and calls
// curl_multi_wakeup, a write that never blocks, and takes no lock the sender holds.
namespace {
constexpr std::int64_t largest_queue = std::int64_t(64) << 20;
constexpr int first_pause_ms = 250, longest_pause_ms = 8000;
constexpr std::size_t largest_answer = 4096;

std::int64_t now_ms() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// One queue file: the run's own (live, still being written) or one an earlier run left here.
struct queue {
  std::string name, url;  // the file's, and the study link it was made for
  collect_link link;      // read from url
  int fd = -1, sidecar = -1;
  bool live = false;
  std::string data;  // its bytes read so far
  std::size_t parsed = 0;
  bool header = false, broken = false;
  std::deque<queue_entry> waiting;  // read and not yet settled with the server
  bool named = false, saw_end = false;
  std::string participant;
  std::string run, token;    // the server's run, once begun there
  std::int64_t settled = 0;  // every write up to this seq is settled (from the sidecar)
  bool end_settled = false;
  std::int64_t writes = 0, refused = 0;
  std::string problem;  // why it cannot go on in this process
  std::string last_failure;
  std::int64_t next_try = 0;
  int pause = first_pause_ms;
  bool done = false;
};

struct sender_state {
  collect_link link;
  std::string token;
  CURLM* multi = nullptr;
  std::string live_name;
  std::vector<queue> queues;  // earlier ones first, the run's own last
  std::atomic<std::int64_t> sendable{0};
  std::atomic<bool> ending{false}, stop{false}, idle{false}, running{false};
  std::thread thread;
};
// Never freed: it lives as long as the process, and exit's destructors never meet a running thread.
sender_state* state = nullptr;

std::string sidecar_name(const queue& q) { return q.name + ".sent"; }

// The sidecar keeps what the server settled, one line each, synced: "run RUN TOKEN", "sent SEQ",
// "refused SEQ STATUS", "end"; so a later sender resumes the same run and sends nothing twice as new.
void note(queue& q, const std::string& line) {
  if (q.sidecar < 0) q.sidecar = platform_open_append(sidecar_name(q).c_str());
  const std::string text = line + "\n";
  if (q.sidecar < 0 || platform_write(q.sidecar, text.data(), text.size()) != static_cast<int>(text.size()) ||
      !platform_sync(q.sidecar))
    q.problem = "cannot keep what the server acknowledged in " + sidecar_name(q);
}

std::string read_whole(int fd, std::size_t from, std::int64_t upto = -1) {
  std::string out;
  char buffer[65536];
  for (std::int64_t at = static_cast<std::int64_t>(from); upto < 0 || at < upto;) {
    std::size_t want = sizeof buffer;
    if (upto >= 0) want = std::min<std::int64_t>(want, upto - at);
    const int got = platform_read_at(fd, at, buffer, want);
    if (got <= 0) break;
    out.append(buffer, got);
    at += got;
  }
  return out;
}

void read_sidecar(queue& q) {
  const int fd = platform_open_own(sidecar_name(q).c_str(), largest_queue);
  if (fd < 0) return;
  const std::string text = read_whole(fd, 0);
  close(fd);
  for (std::size_t at = 0; at < text.size();) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) break;  // a line cut off: not settled
    const std::string line = text.substr(at, end - at);
    at = end + 1;
    if (line.compare(0, 4, "run ") == 0 && line.find(' ', 4) != std::string::npos) {
      q.run = line.substr(4, line.find(' ', 4) - 4);
      q.token = line.substr(line.find(' ', 4) + 1);
    } else if (line.compare(0, 5, "sent ") == 0) {
      q.settled = std::max<std::int64_t>(q.settled, std::strtoll(line.c_str() + 5, nullptr, 10));
    } else if (line.compare(0, 8, "refused ") == 0) {
      q.settled = std::max<std::int64_t>(q.settled, std::strtoll(line.c_str() + 8, nullptr, 10));
      ++q.refused;
    } else if (line == "end") {
      q.end_settled = true;
    }
  }
}

// What has come of the queue since the last look: the live one up to what the main thread synced.
void read_on(queue& q) {
  if (q.broken) return;
  if (q.live) q.data += read_whole(q.fd, q.data.size(), state->sendable.load());
  if (!q.header) {
    std::string run;
    std::size_t size = 0;
    if (!queue_read_header(q.data, &run, &q.url, &size)) {
      if (q.data.find('\n') != std::string::npos) q.broken = true, q.problem = "its first line is no queue's";
      return;
    }
    if (!collect_parse_url(q.url, &q.link)) {
      q.broken = true;
      q.problem = "its link does not read";
      return;
    }
    q.header = true;
    q.parsed = size;
  }
  for (;;) {
    queue_entry entry;
    const long size = queue_read_entry(q.data, q.parsed, &entry);
    if (size == 0) return;  // the rest is still being written (or was cut off by an end)
    if (size < 0) {
      q.broken = true;
      q.problem = "it does not read past byte " + std::to_string(q.parsed);
      return;
    }
    q.parsed += size;
    if (entry.kind == 'p') {
      q.named = true;
      q.participant = entry.bytes;
    } else if (entry.kind == 'w') {
      ++q.writes;
      if (entry.seq > q.settled) q.waiting.push_back(entry);
    } else {
      q.saw_end = true;
      if (!q.end_settled) q.waiting.push_back(entry);
    }
  }
}

bool load_earlier(const std::string& name, queue* q) {
  q->name = name;
  q->fd = platform_open_own(name.c_str(), largest_queue);
  if (q->fd < 0) return false;
  if (!platform_try_lock(q->fd)) {  // another digisum in this folder is sending it (or writing it)
    close(q->fd);
    return false;
  }
  read_sidecar(*q);
  q->data = read_whole(q->fd, 0);
  read_on(*q);
  return true;
}

void find_earlier_queues() {
  std::vector<std::string> names = platform_names_in(".");
  std::sort(names.begin(), names.end());  // the run's id begins with its start's ms: oldest first
  const std::string prefix = collect_queue_prefix, suffix = collect_queue_suffix, sidecar = suffix + ".sent";
  const auto ends_in = [](const std::string& name, const std::string& end) {
    return name.size() > end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
  };
  for (const std::string& name : names) {
    if (name.compare(0, prefix.size(), prefix) != 0 || name == state->live_name) continue;
    if (ends_in(name, sidecar)) {
      // Left when its queue was removed, every write acknowledged, before it could be removed too.
      const std::string of = name.substr(0, name.size() - 5);
      if (std::find(names.begin(), names.end(), of) == names.end()) platform_remove(name.c_str());
    } else if (queue q; ends_in(name, suffix) && load_earlier(name, &q)) {
      state->queues.insert(state->queues.end() - 1, std::move(q));  // before the run's own
    }
  }
}

std::size_t keep_answer(char* bytes, std::size_t size, std::size_t count, void* to) {
  auto* answer = static_cast<std::string*>(to);
  if (answer->size() < largest_answer) answer->append(bytes, std::min(size * count, largest_answer - answer->size()));
  return size * count;
}

// One POST, on the multi handle, so that the end's stop and the main thread's wake cut its waits
// short. The HTTP status, 0 when no answer came (*failure says why), -1 when the sender stops.
int post(const std::string& url, const std::string& body, const char* type, const std::string& bearer,
         std::string* answer, std::string* failure) {
  CURL* easy = curl_easy_init();
  if (!easy) return *failure = "libcurl could not start a request", 0;
  curl_slist* headers = nullptr;
  headers = curl_slist_append(headers, (std::string("Content-Type: ") + type).c_str());
  headers = curl_slist_append(headers, ("Authorization: Bearer " + bearer).c_str());
  headers = curl_slist_append(headers, "Expect:");
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_POST, 1L);
  curl_easy_setopt(easy, CURLOPT_POSTFIELDS, body.data());
  curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_USERAGENT, "digisum/" DIGISUM_VERSION);
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
  curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, 10000L);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, keep_answer);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, answer);
  curl_multi_add_handle(state->multi, easy);
  int status = -1, running = 1;
  *failure = "the server has not answered";  // unless it does before the sender stops
  for (;;) {
    curl_multi_perform(state->multi, &running);
    if (!running || state->stop) break;
    curl_multi_poll(state->multi, nullptr, 0, 1000, nullptr);
  }
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(state->multi, &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    long code = 0;
    if (message->data.result == CURLE_OK && curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code) == CURLE_OK)
      status = static_cast<int>(code);
    else
      status = 0, *failure = curl_easy_strerror(message->data.result);
  }
  curl_multi_remove_handle(state->multi, easy);
  curl_easy_cleanup(easy);
  curl_slist_free_all(headers);
  return status;
}

// A member's text in the server's small answer ({"run":"ID","token":"T"}); ids only.
std::string id_member(const std::string& json, const char* key) {
  std::size_t at = json.find("\"" + std::string(key) + "\"");
  if (at == std::string::npos) return "";
  at = json.find('"', json.find(':', at) + 1);
  const std::size_t end = at == std::string::npos ? at : json.find('"', at + 1);
  if (end == std::string::npos) return "";
  std::string id = json.substr(at + 1, end - at - 1);
  return collect_token_valid(id) && id.find_first_of(" %") == std::string::npos ? id : "";
}

std::string json_text(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Settles the queue's next step with the server: the run begun, a write, the end. False when it
// must wait (no answer, a server's failure) and is tried again after a pause.
bool send_next(queue& q) {
  std::string answer, failure;
  if (q.run.empty()) {
    // The researcher's token goes only to the link it was given for.
    if (q.url != state->link.url) return q.problem = "it is for " + q.url + ", not this run's link", true;
    const collect_link& link = q.link;
    std::string body = std::string("{") + (link.single_use ? "\"link\":" : "\"study\":") + json_text(link.id);
    if (!q.participant.empty()) body += ",\"participant\":" + json_text(q.participant);
    const int status = post(link.base + "/api/runs", body + "}", "application/json", state->token, &answer, &failure);
    if (status == 201 && !id_member(answer, "run").empty() && !id_member(answer, "token").empty()) {
      q.run = id_member(answer, "run");
      q.token = id_member(answer, "token");
      note(q, "run " + q.run + " " + q.token);
      return true;
    }
    const char* refusal = status == 403   ? "the server refused the run (403: the study is closed, or not its token)"
                          : status == 404 ? "the server knows no such study or link (404)"
                          : status == 410 ? "the link was used already (410)"
                          : status == 400 ? "the server refused the run's start (400)"
                                          : nullptr;
    if (refusal) return q.problem = refusal, true;
    q.last_failure = status > 0 ? "the server answered " + std::to_string(status) : failure;
    return status < 0;
  }
  const queue_entry& entry = q.waiting.front();
  const std::string at = q.link.base + "/api/runs/" + q.run;
  int status;
  if (entry.kind == 'e') {
    status = post(at + "/end", "{\"status\":" + std::to_string(entry.status) + "}", "application/json", q.token,
                  &answer, &failure);
  } else {
    char* name = curl_easy_escape(nullptr, entry.file.data(), static_cast<int>(entry.file.size()));
    status = post(at + "/writes?seq=" + std::to_string(entry.seq) + "&file=" + (name ? name : ""), entry.bytes,
                  "application/octet-stream", q.token, &answer, &failure);
    curl_free(name);
  }
  // As the page settles them: taken, or refused for good (another run's token, other bytes under
  // its seq, a name the server takes no file by), and the queue goes on.
  const bool taken = status >= 200 && status < 300, refused = status == 400 || status == 403 || status == 409;
  if (!taken && !refused) {
    q.last_failure = status > 0 ? "the server answered " + std::to_string(status) : failure;
    return status < 0;
  }
  if (entry.kind == 'e') {
    note(q, "end");
    q.end_settled = true;
  } else {
    note(q, (taken ? "sent " : "refused ") + std::to_string(entry.seq) + (taken ? "" : " " + std::to_string(status)));
    if (!taken) ++q.refused;
  }
  q.waiting.pop_front();
  return true;
}

// Everything of the queue is settled: it goes, unless the server refused some of it, which stays
// here with the sidecar's account of it.
void settle(queue& q) {
  q.done = true;
  if (q.refused || (q.live && !q.saw_end)) return;
  platform_remove(q.name.c_str());
  platform_remove(sidecar_name(q).c_str());
}

// Whether the queue has a step to take now: not while it waits out a pause, nor before the live
// run's name is known (the server's run carries it from its start).
bool ready(queue& q, std::int64_t now) {
  if (q.done || !q.problem.empty() || now < q.next_try) return false;
  if (q.waiting.empty()) {
    if (!q.live || q.end_settled) settle(q);
    return false;
  }
  return !q.run.empty() || !q.live || q.named || q.saw_end;
}

void send_all() {
  find_earlier_queues();
  for (bool ended = false;;) {
    const bool ending = state->ending;
    read_on(state->queues.back());
    if (ending && !ended) {
      ended = true;
      for (queue& q : state->queues) {  // the last chance: now, and the pauses short again
        q.next_try = std::min(q.next_try, now_ms());
        q.pause = first_pause_ms;
      }
    }
    bool worked = false;
    for (queue& q : state->queues) {
      while (!state->stop && ready(q, now_ms())) {
        if (send_next(q)) {
          q.pause = first_pause_ms;
          worked = true;
        } else {
          q.next_try = now_ms() + q.pause;
          q.pause = std::min(q.pause * 2, longest_pause_ms);
        }
      }
    }
    if (state->stop) return;
    if (ending && std::all_of(state->queues.begin(), state->queues.end(),
                              [](const queue& q) { return q.done || !q.problem.empty(); })) {
      state->idle = true;
      return;
    }
    if (worked) continue;
    std::int64_t pause = 1000;
    for (const queue& q : state->queues)
      if (!q.done && q.problem.empty() && q.next_try > now_ms()) pause = std::min(pause, q.next_try - now_ms());
    curl_multi_poll(state->multi, nullptr, 0, static_cast<int>(std::max<std::int64_t>(pause, 1)), nullptr);
  }
}

void start(const char* queue_name) {
  state->live_name = queue_name;
  queue live;
  live.name = queue_name;
  live.live = true;
  live.fd = platform_open_own(queue_name, -1);
  if (live.fd < 0) return;
  state->queues.push_back(std::move(live));
  // The stops are the main thread's alone: blocked here, so each reaches its handler there as today.
  sigset_t stops, before;
  sigemptyset(&stops);
  for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stops, signal);
  pthread_sigmask(SIG_BLOCK, &stops, &before);
  state->thread = std::thread(send_all);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  state->running = true;
}

void wake(std::int64_t sendable_bytes) {
  if (!state->running) return;
  state->sendable = sendable_bytes;
  curl_multi_wakeup(state->multi);
}

std::int64_t waiting_writes(const queue& q) {
  return std::count_if(q.waiting.begin(), q.waiting.end(), [](const queue_entry& e) { return e.kind == 'w'; });
}

// What the operator learns at the end, on stderr: the run's own writes, and the earlier queues.
void report() {
  const queue& own = state->queues.back();
  const std::int64_t left = waiting_writes(own);
  if (left == 0 && own.refused == 0 && own.end_settled) {
    msg_say("the server has every record and log line of the run (%lld)", static_cast<long long>(own.writes));
  } else {
    std::string why = !own.problem.empty()       ? own.problem
                      : own.last_failure.empty() ? "no answer yet"
                                                 : own.last_failure;
    if (own.refused) why += "; " + std::to_string(own.refused) + " refused for good";
    msg_say(
        "%lld of %lld records and log lines of the run are still waiting in %s (%s); the next digisum "
        "--collect in this folder sends them",
        static_cast<long long>(left), static_cast<long long>(own.writes), own.name.c_str(), why.c_str());
  }
  std::int64_t earlier = 0, files = 0;
  for (std::size_t i = 0; i + 1 < state->queues.size(); ++i) {
    const queue& q = state->queues[i];
    if (q.done && q.refused == 0) continue;
    earlier += waiting_writes(q);
    ++files;
    if (!q.problem.empty()) msg_say("%s is not sent: %s", q.name.c_str(), q.problem.c_str());
  }
  if (files)
    msg_say("%lld records and log lines of earlier runs are still waiting in %lld queue files here",
            static_cast<long long>(earlier), static_cast<long long>(files));
}

// At the end: a bounded time for the rest, then the sender stops and what is left stays queued.
void finish() {
  if (!state->running) return;
  state->ending = true;
  curl_multi_wakeup(state->multi);
  const std::int64_t until = now_ms() + collect_finish_ms;
  while (!state->idle && now_ms() < until) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  state->stop = true;
  curl_multi_wakeup(state->multi);
  state->thread.join();
  state->running = false;
  read_on(state->queues.back());  // every write of the run counted, those it had no time to read too
  report();
}

constexpr collect_sender thread_sender = {.start = start, .wake = wake, .finish = finish};
}  // namespace

bool collect_token_valid(const std::string& token) {
  if (token.empty() || token.size() > 256) return false;
  for (unsigned char c : token)
    if (c <= 0x20 || c >= 0x7F) return false;
  return true;
}

const collect_sender* collect_sender_open(const collect_link& link, const std::string& researcher_token) {
  curl_global_init(CURL_GLOBAL_DEFAULT);  // here, before any thread: it is not thread-safe
  state = new sender_state;
  state->link = link;
  state->token = researcher_token;
  state->multi = curl_multi_init();
  return &thread_sender;
}
