/*
 * Jobs from any thread queue under one mutex; a single thread takes them in batches, sorts each
 * batch and runs it inside one storage transaction. Each job then hears the outcome through done,
 * on that same thread, so a slow done delays the next batch.
 */
#include "server/committer.h"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace server {

struct committer {
  storage engine;
  int most = 1024;
  std::mutex lock;
  std::condition_variable waiting;
  std::deque<job> jobs;
  bool stopping = false;
  std::thread thread;
};

namespace {

bool commit(committer& c, std::vector<job>& batch) {
  try {
    c.engine.transaction([&] {
      for (job& j : batch) j.work(c.engine);
    });
    return true;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "digisum-server: a transaction of %zu failed: %s\n", batch.size(), e.what());
    return false;
  }
}

void loop(committer& c) {
  for (;;) {
    std::vector<job> batch;
    {
      std::unique_lock held(c.lock);
      c.waiting.wait(held, [&] { return c.stopping || !c.jobs.empty(); });
      // Tested after the wait rather than stopping, so jobs still queued at a stop are run first.
      if (c.jobs.empty()) return;
      while (!c.jobs.empty() && int(batch.size()) < c.most) {
        batch.push_back(std::move(c.jobs.front()));
        c.jobs.pop_front();
      }
    }
    std::stable_sort(batch.begin(), batch.end(), [](const job& a, const job& b) { return a.order < b.order; });
    if (commit(c, batch)) {
      for (job& j : batch) j.done(true);
      continue;
    }
    // One bad job must not cost the others their commit: each again on its own.
    for (job& j : batch) {
      // A copy, because j.done is still to be called. A batch of one is not run twice: its failure
      // is final.
      std::vector<job> one{j};
      j.done(batch.size() > 1 && commit(c, one));
    }
  }
}

}  // namespace

std::shared_ptr<committer> start_committer(storage s, int most_per_batch) {
  auto c = std::make_shared<committer>();
  c->engine = std::move(s);
  c->most = most_per_batch;
  // A plain pointer: stop_committer must join before the last shared_ptr goes, or destroying the
  // joinable thread ends the program.
  c->thread = std::thread([c = c.get()] { loop(*c); });
  return c;
}

void submit(committer& c, job j) {
  {
    std::lock_guard held(c.lock);
    c.jobs.push_back(std::move(j));
  }
  c.waiting.notify_one();
}

void stop_committer(committer& c) {
  {
    std::lock_guard held(c.lock);
    c.stopping = true;
  }
  c.waiting.notify_one();
  if (c.thread.joinable()) c.thread.join();
}

}  // namespace server
