#include "client/battle/FightOperation.h"

#include "client/battle/FightMgr.h"
#include "client/script/GCDelegate.h"

namespace {
// Identity of the shared no-op handler.
const char kNoOpTag = 0;
}  // namespace

const FightOperation::EndEvent& FightOperation::NoOpEndHandler() {
  static const auto* noop = new EndEvent(EndEvent::Of(&kNoOpTag, [](FightOperation*) {}));
  return *noop;
}

FightOperation::FightOperation() : end_eh(NoOpEndHandler()) {}

// A clone shares nothing that runs: its own no-op end event, no stage.
FightOperation::FightOperation(const FightOperation& other)
    : engine::DataAsset(other), std::enable_shared_from_this<FightOperation>(), end_eh(NoOpEndHandler()), end_time(other.end_time) {}

std::string FightOperation::Param() { return ""; }

bool FightOperation::Parse() { return true; }

void FightOperation::Execute() {
  if (end_time == 0) {
    End();
  } else if (end_time > 0) {
    auto stage = Mgr();
    if (!stage) return;
    // The operation stays alive until its delay call ran: the stage's list may be emptied first.
    auto self = shared_from_this();
    stage->RegisterDelayCall(end_time, GCDelegate::EmptyDelegate::Of(this, [self] { self->End(); }));
  }
}

void FightOperation::End() {
  EndEvent handlers = end_eh;
  handlers(this);
  end_eh = NoOpEndHandler();
}
