#pragma once
// Lifetime: how work that can outlive its owner knows whether the owner still lives.
//
// Work of this kind is a coroutine suspended at a co_await, a callback that a timer or a
// stream runs later, or a small object handed to another service that calls back into
// its maker. The owner holds one Lifetime member and gives such work a Token; the work
// tests the token before it touches the owner again (after every co_await), and does
// nothing more once it has expired.
//
// A token expires when the Lifetime goes with its owner, or earlier when the owner calls
// end() (a dispose after which the owner does no more work). A token is copied freely,
// keeps nothing alive and is tested on the one event loop only.
//
// QObjects follow the same rule with a QPointer to themselves (see state_holder.h).

#include <memory>
#include <utility>

class Lifetime {
 public:
  class Token {
   public:
    // The token of no owner: already expired.
    Token() = default;

    bool expired() const { return _life.expired(); }

   private:
    friend class Lifetime;
    explicit Token(std::weak_ptr<const void> life) : _life(std::move(life)) {}
    std::weak_ptr<const void> _life;
  };

  Lifetime() = default;
  Lifetime(const Lifetime&) = delete;
  Lifetime& operator=(const Lifetime&) = delete;

  Token token() const { return Token(_life); }

  // Expires every token given so far, and every one given from now on.
  void end() { _life.reset(); }

 private:
  std::shared_ptr<const char> _life = std::make_shared<const char>(0);
};
