// Base of every step of a battle replay. An operation is a data asset (its authored fields
// come from a play template, cloned once per use) that the stage starts with Execute and that
// reports its end through its end event; the end event is what advances the stage.
//
//   op->end_eh += FightOperation::EndEvent::Bind(stage, &FightMgr::OnOperationEnd);
//   op->Execute();   // may end at once (inside Execute) or later (delay call, tween, event)
//
// The end event starts as, and after every End goes back to, the single shared no-op
// handler, so a second End never advances the stage twice. Main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "client/core/Delegate.h"
#include "platform/assets/Asset.h"

class FightMgr;

class FightOperation : public engine::DataAsset, public std::enable_shared_from_this<FightOperation> {
 public:
  using EndEvent = Delegate<FightOperation*>;
  // The shared no-op handler every end event starts with.
  static const EndEvent& NoOpEndHandler();

  FightOperation();
  FightOperation(const FightOperation& other);
  FightOperation& operator=(const FightOperation&) = delete;
  ~FightOperation() override = default;

  // A fresh copy of the authored values, with its own (no-op) end event and no stage.
  virtual std::shared_ptr<FightOperation> Clone() const = 0;
  // Full class name for the stage's log lines.
  virtual const char* ClassName() const = 0;

  // Text for the operation's log line.
  virtual std::string Param();
  // Resolves and validates ids before play; false makes the record faulty.
  virtual bool Parse();
  // Starts the operation; the base ends it by end_time.
  virtual void Execute();
  // Finishes it: raises the end event once, then resets it.
  virtual void End();

  // The stage the operation runs on; null when none is set or it is gone.
  std::shared_ptr<FightMgr> Mgr() const { return mgr.lock(); }
  void SetMgr(const std::shared_ptr<FightMgr>& m) { mgr = m; }

  EndEvent end_eh;
  std::weak_ptr<FightMgr> mgr;
  // 0 ends at once, > 0 after that many seconds, < 0 never by itself.
  float end_time = 0;
};

// Clone by copy construction for an operation kind T.
template <class T, class Base = FightOperation>
class FightOperationKind : public Base {
 public:
  using Base::Base;
  std::shared_ptr<FightOperation> Clone() const override {
    return std::make_shared<T>(static_cast<const T&>(*this));
  }
  // Calls visit(name, member) for every field a play template of the kind carries: the type
  // registry and the scripts see the same list. A kind with such fields hides this one.
  template <class Visit>
  static void VisitAuthored(Visit&&) {}
};
