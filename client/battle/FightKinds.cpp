// The battle's data-asset kinds in the type registry: play templates (one per operation kind)
// and formations, with the fields a designer authors in a bundle's JSON:
//
//   {"kind": "FightOperationCreateTeam", "soldier_prefab_id": [11, 12], "formation_id": 3,
//    "specified_prefab_id": [[0, 13]]}          # [pos_index, prefab_id] pairs
//   {"kind": "FightFormation", "soldier_pos": [[0, 0, 0], [1, 0, -1]]}
#include <atomic>

#include "client/battle/FightFormation.h"
#include "client/battle/FightMgr.h"
#include "client/battle/FightOperations.h"
#include "platform/assets/TypeRegistry.h"

namespace engine {

// A fixed soldier template is stored as the pair [pos_index, prefab_id].
template <>
struct ValueTraits<FightTeamInitSoldierPos> {
  static constexpr FieldType kType = FieldType::List;
  static Value To(const FightTeamInitSoldierPos& p) {
    return Value(Value::List{Value(p.pos_index), Value(p.prefab_id)});
  }
  static bool From(const Value& v, FightTeamInitSoldierPos& out) {
    const Value::List* pair = v.Get<Value::List>();
    if (!pair || pair->size() != 2) return false;
    return ValueTraits<int32_t>::From((*pair)[0], out.pos_index) &&
           ValueTraits<int32_t>::From((*pair)[1], out.prefab_id);
  }
};

}  // namespace engine

namespace {

// A kind with end_time and the fields the kind lists for its play templates.
template <class T>
void Operation(const char* name) {
  auto kind = engine::TypeRegistry::Instance().RegisterData<T>(name);
  kind.Field("end_time", static_cast<float T::*>(&FightOperation::end_time));
  T::VisitAuthored([&](const char* field, auto member) { kind.Field(field, member); });
}

}  // namespace

void RegisterFightKinds() {
  static std::atomic<bool> done{false};
  if (done.exchange(true)) return;
  Operation<FightOperationCreateTeam>("FightOperationCreateTeam");
  Operation<FightOperationBeginPhase>("FightOperationBeginPhase");
  Operation<FightOperationCreateBuff>("FightOperationCreateBuff");
  // Kinds the record makes fresh; registered so that a template of the wrong kind loads as
  // that kind (and is refused by kind), never as an anonymous record.
  Operation<FightOperationChangeRound>("FightOperationChangeRound");
  Operation<FightOperationMove>("FightOperationMove");
  Operation<FightOperationSkillShow>("FightOperationSkillShow");
  Operation<FightOperationBeginTarget>("FightOperationBeginTarget");
  Operation<FightOperationUpdateHP>("FightOperationUpdateHP");
  Operation<FightOperationRemoveBuff>("FightOperationRemoveBuff");
  Operation<FightOperationEndTarget>("FightOperationEndTarget");
  Operation<FightOperationEndPhase>("FightOperationEndPhase");
  Operation<FightOperationRemoveTeam>("FightOperationRemoveTeam");
  Operation<FightOperationPrepareEnd>("FightOperationPrepareEnd");
  Operation<FightOperationEnd>("FightOperationEnd");
  Operation<FightOperationWait>("FightOperationWait");
  // The stage as a battle scene carries it, with the tuning the scene gives it.
  auto stage = engine::TypeRegistry::Instance().RegisterComponent<FightMgr>("FightMgr");
  FightMgr::VisitTuning([&](const char* name, auto member) { stage.Field(name, member); });
  engine::TypeRegistry::Instance()
      .RegisterData<FightFormation>("FightFormation")
      .Field("soldier_pos", &FightFormation::soldier_pos);
}
