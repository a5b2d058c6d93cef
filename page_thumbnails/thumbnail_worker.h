#pragma once
// Makes thumbnails on a thread of its own, at a lower priority than the rest of the program,
// so neither the window nor a job's downloads ever wait for one. The window says which pages
// it wants (those in view, first one first); each call replaces what is still waiting, so
// scrolling through thousands of pages never queues more than a screenful.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "page_thumbnails/thumbnail.h"

namespace page_thumbnails {

class ThumbnailWorker {
 public:
  using Maker = std::function<Thumbnail(const std::string& path)>;
  // Called on the worker thread with each thumbnail made, and the generation it was asked in.
  using Delivery = std::function<void(const std::string& path, std::uint64_t generation, Thumbnail thumbnail)>;

  ThumbnailWorker(Maker make, Delivery deliver);
  // Stops the thread: what waits is dropped, the thumbnail in hand is finished and dropped.
  ~ThumbnailWorker();
  ThumbnailWorker(const ThumbnailWorker&) = delete;
  ThumbnailWorker& operator=(const ThumbnailWorker&) = delete;

  // These pages, in this order, in place of whatever still waits. A page being made now for
  // the same generation is not made again. The caller moves to a new generation when a file
  // it asked for may have changed (a new job reusing a name): a thumbnail of the old one then
  // comes back marked with the old generation.
  void Want(const std::vector<std::string>& paths, std::uint64_t generation = 0);
  // Pages waiting (tests and the window's own bookkeeping).
  std::size_t Waiting() const;

 private:
  void Run();

  Maker make_;
  Delivery deliver_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> waiting_;
  std::uint64_t generation_ = 0;
  std::string inHand_;
  std::uint64_t inHandGeneration_ = 0;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace page_thumbnails
