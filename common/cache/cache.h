#pragma once
// Cache<K, V>: an in-memory map that keeps the insertion order of its keys and tells
// its listeners (ChangeNotifier: synchronously, in the order added) about every change.
// Replacing the value of a present key keeps that key's place. No size limit, no
// eviction. Used on the one event loop; listeners run inside put/remove/clear.
//
// K needs std::hash and == (a hash index is used), or else operator< (an ordered index).

#include <concepts>
#include <cstddef>
#include <functional>
#include <iterator>
#include <list>
#include <map>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "common/async/stream.h"

template <typename K>
concept CacheHashableKey = requires(const K& a, const K& b) {
  { std::hash<K>{}(a) } -> std::convertible_to<std::size_t>;
  { a == b } -> std::convertible_to<bool>;
};

template <typename K>
concept CacheOrderedKey = requires(const K& a, const K& b) {
  { a < b } -> std::convertible_to<bool>;
};

template <typename K, typename V>
  requires CacheHashableKey<K> || CacheOrderedKey<K>
class Cache : public ChangeNotifier {
 public:
  Cache() = default;
  Cache(const Cache&) = delete;
  Cache& operator=(const Cache&) = delete;

  // Stores the value under the key (replacing a present one), then notifies.
  void put(const K& key, V value) {
    auto found = _index.find(key);
    if (found != _index.end()) {
      found->second->second = std::move(value);
    } else {
      _entries.emplace_back(key, std::move(value));
      _index.emplace(key, std::prev(_entries.end()));
    }
    notifyListeners();
  }

  // Removes the key if present, then notifies, also when the key was absent.
  // (The operation that other code calls "delete"; that name is a C++ keyword.)
  void remove(const K& key) {
    auto found = _index.find(key);
    if (found != _index.end()) {
      _entries.erase(found->second);
      _index.erase(found);
    }
    notifyListeners();
  }

  // Removes every entry, then notifies, also when the cache was empty.
  void clear() {
    _index.clear();
    _entries.clear();
    notifyListeners();
  }

  // A new list of the values in their keys' insertion order; later changes of the cache
  // do not affect it.
  std::vector<V> all() const {
    std::vector<V> out;
    out.reserve(_entries.size());
    for (const auto& entry : _entries) out.push_back(entry.second);
    return out;
  }

  // The keys in insertion order.
  std::vector<K> keys() const {
    std::vector<K> out;
    out.reserve(_entries.size());
    for (const auto& entry : _entries) out.push_back(entry.first);
    return out;
  }

  std::optional<V> get(const K& key) const {
    auto found = _index.find(key);
    if (found == _index.end()) return std::nullopt;
    return found->second->second;
  }
  bool contains(const K& key) const { return _index.find(key) != _index.end(); }
  std::size_t size() const { return _entries.size(); }
  bool empty() const { return _entries.empty(); }

 private:
  using Entries = std::list<std::pair<K, V>>;
  using Index = std::conditional_t<CacheHashableKey<K>, std::unordered_map<K, typename Entries::iterator>,
                                   std::map<K, typename Entries::iterator>>;

  Entries _entries;
  Index _index;
};
