// Group commits: one thread owns the storage; whatever jobs are waiting when it comes round are
// run as one transaction and committed together, so many writes share one sync of the disk.
#pragma once
#include <functional>
#include <memory>
#include <string>

#include "server/storage.h"

namespace server {

struct committer;

struct job {
  std::string order;                         // the run it locks first: a batch runs its jobs in this order
  std::function<void(storage&)> work;        // inside the transaction; may run again if it is retried
  std::function<void(bool committed)> done;  // after the commit (true) or when nothing was kept (false)
};

std::shared_ptr<committer> start_committer(storage s, int most_per_batch = 1024);
void submit(committer& c, job j);
void stop_committer(committer& c);  // the jobs waiting are run, then the thread ends

}  // namespace server
