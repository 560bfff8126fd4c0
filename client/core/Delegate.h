// The client's one callback type: a multicast list of callables that returns nothing.
//
// A value is immutable and cheap to copy (one shared list), so invoking a copy while a
// callback replaces the field it came from is safe: the callbacks of the list as it was when
// the call began all run, in the order they were added, with the same arguments. An
// exception thrown by one callable ends the call and reaches the caller.
//
// Each callable has an identity (a target object and a method) so that removing takes out
// the last callable equal to the given one, as subscribers expect when they combine and
// remove their own handlers.
#pragma once

#include <array>
#include <cstring>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

// Base of objects that own a callable in a delegate and hold resources of their own (a script
// dispatcher holds an interpreter object); lets the owner of a delegate find and release them.
class DelegateTarget {
 public:
  virtual ~DelegateTarget() = default;
};

struct DelegateIdentity {
  const void* target = nullptr;
  std::array<unsigned char, 2 * sizeof(void*)> method{};

  bool operator==(const DelegateIdentity& o) const {
    return target == o.target && method == o.method;
  }
  bool operator!=(const DelegateIdentity& o) const { return !(*this == o); }

  template <class M>
  static DelegateIdentity Of(const void* target, M method_pointer) {
    static_assert(sizeof(M) <= sizeof(std::array<unsigned char, 2 * sizeof(void*)>),
                  "method pointer too large for an identity");
    DelegateIdentity id;
    id.target = target;
    std::memcpy(id.method.data(), &method_pointer, sizeof(M));
    return id;
  }
};

template <typename... Args>
class Delegate {
 public:
  using Function = std::function<void(Args...)>;

  struct Entry {
    DelegateIdentity identity;
    Function function;
    // Set when the callable is owned by an object with resources of its own.
    std::shared_ptr<DelegateTarget> owner;
  };

  Delegate() = default;

  // One callable with an explicit identity.
  Delegate(DelegateIdentity identity, Function function,
           std::shared_ptr<DelegateTarget> owner = nullptr) {
    auto list = std::make_shared<std::vector<Entry>>();
    list->push_back(Entry{identity, std::move(function), std::move(owner)});
    list_ = std::move(list);
  }

  // A member function of a native object; equal to any other delegate bound to the same
  // object and method.
  template <class T>
  static Delegate Bind(T* target, void (T::*method)(Args...)) {
    return Delegate(DelegateIdentity::Of(target, method),
                    [target, method](Args... args) { (target->*method)(args...); });
  }

  // A free callable. Its identity is the given tag (a free function, or any address the
  // subscriber keeps to remove it later).
  static Delegate Of(const void* tag, Function function) {
    return Delegate(DelegateIdentity::Of(tag, 0), std::move(function));
  }

  bool empty() const { return !list_ || list_->empty(); }
  explicit operator bool() const { return !empty(); }
  size_t size() const { return list_ ? list_->size() : 0; }
  const std::vector<Entry>& entries() const {
    static const std::vector<Entry> kNone;
    return list_ ? *list_ : kNone;
  }

  // Combining appends other's callables after this one's.
  Delegate operator+(const Delegate& other) const {
    if (other.empty()) return *this;
    if (empty()) return other;
    auto list = std::make_shared<std::vector<Entry>>(*list_);
    list->insert(list->end(), other.list_->begin(), other.list_->end());
    return Delegate(std::move(list));
  }

  // Removing takes out the last run of callables equal to other's list; a delegate that
  // does not contain it is returned unchanged.
  Delegate operator-(const Delegate& other) const {
    if (empty() || other.empty() || other.size() > size()) return *this;
    const auto& mine = *list_;
    const auto& theirs = *other.list_;
    for (size_t start = mine.size() - theirs.size() + 1; start-- > 0;) {
      bool match = true;
      for (size_t k = 0; k < theirs.size() && match; ++k)
        match = mine[start + k].identity == theirs[k].identity;
      if (!match) continue;
      auto list = std::make_shared<std::vector<Entry>>();
      list->insert(list->end(), mine.begin(), mine.begin() + start);
      list->insert(list->end(), mine.begin() + start + theirs.size(), mine.end());
      return Delegate(std::move(list));
    }
    return *this;
  }

  Delegate& operator+=(const Delegate& other) { return *this = *this + other; }
  Delegate& operator-=(const Delegate& other) { return *this = *this - other; }

  void operator()(Args... args) const {
    if (empty()) return;
    auto keep = list_;  // the list stays alive even if a callable replaces its source
    for (const Entry& e : *keep) e.function(args...);
  }

 private:
  explicit Delegate(std::shared_ptr<const std::vector<Entry>> list) {
    if (list && !list->empty()) list_ = std::move(list);
  }
  std::shared_ptr<const std::vector<Entry>> list_;
};

// A callback kind of its own with the parameter list of Delegate<Args...>. Two kinds may take
// the same arguments and still need telling apart (a load request's completion and progress
// handlers are both called with the request); the script bridge keys kinds by type, so each
// gets a Tag type. Behaves exactly as Delegate<Args...> otherwise.
template <class Tag, typename... Args>
class TaggedDelegate : public Delegate<Args...> {
 public:
  using Base = Delegate<Args...>;
  using Base::Base;
  TaggedDelegate() = default;
  TaggedDelegate(const Base& d) : Base(d) {}

  template <class T>
  static TaggedDelegate Bind(T* target, void (T::*method)(Args...)) {
    return TaggedDelegate(Base::Bind(target, method));
  }
  TaggedDelegate operator+(const TaggedDelegate& o) const { return TaggedDelegate(Base::operator+(o)); }
  TaggedDelegate operator-(const TaggedDelegate& o) const { return TaggedDelegate(Base::operator-(o)); }
  TaggedDelegate& operator+=(const TaggedDelegate& o) { return *this = *this + o; }
  TaggedDelegate& operator-=(const TaggedDelegate& o) { return *this = *this - o; }
};
