#pragma once
// A queue that is pushed at the back and popped at the front, over one ring of storage
// that it keeps: the room an element popped leaves is taken by a later push, so a window
// that slides at a steady size asks the heap for nothing. (A std::deque allocates a
// block every few hundred bytes pushed and frees one as many are popped.) The ring
// doubles when full and never shrinks, clear() included: it stays as large as the window
// has ever been. Elements are read in place, oldest first, through random-access
// iterators (for binary searches); a push may move them.

#include <cstddef>
#include <iterator>
#include <vector>

template <typename T>
class SlidingWindow {
 public:
  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = const T&;

    const_iterator() = default;
    reference operator*() const { return (*_window)[_index]; }
    pointer operator->() const { return &(*_window)[_index]; }
    reference operator[](difference_type n) const { return (*_window)[size_t(difference_type(_index) + n)]; }
    const_iterator& operator++() { return ++_index, *this; }
    const_iterator operator++(int) { return {_window, _index++}; }
    const_iterator& operator--() { return --_index, *this; }
    const_iterator operator--(int) { return {_window, _index--}; }
    const_iterator& operator+=(difference_type n) { return _index = size_t(difference_type(_index) + n), *this; }
    const_iterator& operator-=(difference_type n) { return *this += -n; }
    friend const_iterator operator+(const_iterator i, difference_type n) { return i += n; }
    friend const_iterator operator+(difference_type n, const_iterator i) { return i += n; }
    friend const_iterator operator-(const_iterator i, difference_type n) { return i -= n; }
    friend difference_type operator-(const const_iterator& a, const const_iterator& b) {
      return difference_type(a._index) - difference_type(b._index);
    }
    friend bool operator==(const const_iterator& a, const const_iterator& b) { return a._index == b._index; }
    friend auto operator<=>(const const_iterator& a, const const_iterator& b) { return a._index <=> b._index; }

   private:
    friend class SlidingWindow;
    const_iterator(const SlidingWindow* w, size_t i) : _window(w), _index(i) {}
    const SlidingWindow* _window = nullptr;
    size_t _index = 0;  // from the oldest element
  };

  bool empty() const { return _size == 0; }
  size_t size() const { return _size; }
  // Room held, in elements.
  size_t capacity() const { return _ring.size(); }
  // The i-th element from the oldest.
  const T& operator[](size_t i) const { return _ring[(_head + i) & (_ring.size() - 1)]; }
  const T& front() const { return _ring[_head]; }
  const T& back() const { return (*this)[_size - 1]; }
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, _size}; }

  void push_back(const T& value) {
    if (_size == _ring.size()) grow();
    _ring[(_head + _size) & (_ring.size() - 1)] = value;
    ++_size;
  }
  void pop_front() {
    _head = (_head + 1) & (_ring.size() - 1);
    --_size;
  }
  void clear() {
    _head = 0;
    _size = 0;
  }

 private:
  // Twice the room (a power of two, at least 16), the elements laid out oldest first.
  void grow() {
    std::vector<T> bigger(_ring.empty() ? 16 : 2 * _ring.size());
    for (size_t i = 0; i < _size; ++i) bigger[i] = (*this)[i];
    _ring.swap(bigger);
    _head = 0;
  }

  std::vector<T> _ring;  // its size is the capacity, a power of two
  size_t _head = 0;
  size_t _size = 0;
};
