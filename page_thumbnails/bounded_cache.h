#pragma once
// The thumbnails kept: a byte budget, the least recently used ones going first once it is
// spent. Memory stays the same whether a job has five pages or five thousand.
#include <cstddef>
#include <list>
#include <unordered_map>
#include <utility>

namespace page_thumbnails {

template <class Key, class Value>
class BoundedCache {
 public:
  explicit BoundedCache(std::size_t budget) : budget_(budget) {}

  // The value, now counted as the most recently used; null when not kept.
  const Value* Find(const Key& key) {
    auto found = index_.find(key);
    if (found == index_.end()) return nullptr;
    entries_.splice(entries_.begin(), entries_, found->second);
    return &found->second->value;
  }
  // The value without counting it as used; null when not kept.
  const Value* Peek(const Key& key) const {
    auto found = index_.find(key);
    return found == index_.end() ? nullptr : &found->second->value;
  }
  bool Contains(const Key& key) const { return index_.count(key) != 0; }

  // Keeps the value at that cost, replacing one under the same key, then lets the least recently
  // used go until the budget holds again (a value dearer than the whole budget is not kept).
  void Put(const Key& key, Value value, std::size_t cost) {
    Erase(key);
    entries_.push_front(Entry{key, std::move(value), cost});
    index_.emplace(key, entries_.begin());
    spent_ += cost;
    while (spent_ > budget_ && !entries_.empty()) Erase(entries_.back().key);
  }

  void Erase(const Key& key) {
    auto found = index_.find(key);
    if (found == index_.end()) return;
    spent_ -= found->second->cost;
    entries_.erase(found->second);
    index_.erase(found);
  }

  void Clear() {
    entries_.clear();
    index_.clear();
    spent_ = 0;
  }

  std::size_t Size() const { return entries_.size(); }
  std::size_t Spent() const { return spent_; }
  std::size_t Budget() const { return budget_; }

 private:
  struct Entry {
    Key key;
    Value value;
    std::size_t cost;
  };
  std::size_t budget_;
  std::size_t spent_ = 0;
  std::list<Entry> entries_;
  std::unordered_map<Key, typename std::list<Entry>::iterator> index_;
};

}  // namespace page_thumbnails
