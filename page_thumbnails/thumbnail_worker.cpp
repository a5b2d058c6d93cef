/*
 * Runs one background thread that takes paths from the front of waiting_, makes each thumbnail
 * without holding the mutex, and delivers it unless the worker is stopping. Want replaces the
 * queue under the mutex and wakes the thread. The destructor sets stopping_, empties the queue and
 * joins the thread. inHand_ and its generation record the page being made, so Want can avoid
 * queuing it again.
 */
#include "page_thumbnails/thumbnail_worker.h"

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace page_thumbnails {

namespace {

// Thumbnails are the first thing to wait when the machine is busy.
void LowerThisThreadsPriority() {
#ifdef __linux__
  // On Linux, a thread id passed with PRIO_PROCESS changes only that thread. The nice value goes
  // to at least 10, and a thread already above 10 keeps its value.
  const auto thread = static_cast<id_t>(::syscall(SYS_gettid));
  const int now = ::getpriority(PRIO_PROCESS, thread);
  ::setpriority(PRIO_PROCESS, thread, now < 10 ? 10 : now);
#endif
}

}  // namespace

// thread_ is declared last, so it starts only after every other member is constructed.
ThumbnailWorker::ThumbnailWorker(Maker make, Delivery deliver)
    : make_(std::move(make)), deliver_(std::move(deliver)), thread_([this] { Run(); }) {}

ThumbnailWorker::~ThumbnailWorker() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    waiting_.clear();
  }
  changed_.notify_all();
  // Waits for the thumbnail in hand to be finished. Run then drops it because stopping_ is set.
  thread_.join();
}

void ThumbnailWorker::Want(const std::vector<std::string>& paths, std::uint64_t generation) {
  {
    std::lock_guard lock(mutex_);
    waiting_.clear();
    generation_ = generation;
    for (const std::string& path : paths)
      if (path != inHand_ || generation != inHandGeneration_) waiting_.push_back(path);
  }
  changed_.notify_all();
}

std::size_t ThumbnailWorker::Waiting() const {
  std::lock_guard lock(mutex_);
  return waiting_.size();
}

void ThumbnailWorker::Run() {
  LowerThisThreadsPriority();
  std::unique_lock lock(mutex_);
  for (;;) {
    // The predicate guards against spurious wake-ups.
    changed_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
    if (stopping_) return;
    inHand_ = std::move(waiting_.front());
    inHandGeneration_ = generation_;
    waiting_.pop_front();
    const std::string path = inHand_;
    const std::uint64_t generation = inHandGeneration_;
    // Unlocked while making the thumbnail, so Want and Waiting are not blocked by it.
    lock.unlock();
    try {
      Thumbnail thumbnail = make_(path);
      bool deliver = false;
      {
        std::lock_guard stillWanted(mutex_);
        deliver = !stopping_;
      }
      if (deliver) deliver_(path, generation, std::move(thumbnail));
    } catch (...) {
      // A maker or a delivery that fails costs this page its thumbnail, not the thread.
    }
    lock.lock();
    // Cleared so that a later Want can queue the same path again.
    inHand_.clear();
  }
}

}  // namespace page_thumbnails
