// Bindings of the battle replay: FightWrapper (the scripts' entry point), the stage FightMgr,
// every operation kind, teams, soldiers and formations, under their own names.
//
// Scripts build their own operations (a Wait, say) with the kind's constructor and hand them
// over with FightWrapper.AddOperation. References the client keeps weakly (the stage, an
// operation's phase) read as None once their object is gone.
#include <pybind11/pybind11.h>

#include <functional>
#include <type_traits>
#include <vector>

#include "client/battle/FightFormation.h"
#include "client/battle/FightHpNumber.h"
#include "client/battle/FightMgr.h"
#include "client/battle/FightOperations.h"
#include "client/battle/FightSoldier.h"
#include "client/battle/FightTeam.h"
#include "client/battle/FightWrapper.h"
#include "platform/skeleton/SkeletonAnimation.h"
#include "client/script/ScriptBind.h"
#include "client/script/ScriptModule.h"
#include "platform/engine/GameObject.h"

namespace py = pybind11;

namespace script {
namespace {

// Classes bound with this holder share ownership with the client, so a script that keeps an
// operation, a team or a soldier keeps the C++ object in memory even after the client has let go
// of it.
template <class T>
using Holder = std::shared_ptr<T>;

// A field of a play template, read and written in place; the fixed soldier templates read as
// (pos_index, prefab_id) pairs.
template <class C, class T, class V>
void BindAuthored(C& c, const char* name, V T::*member) {
  // The branch is picked at compile time from the member's type. The list is built anew at every
  // read and the property has no setter, so appending to it in a script changes nothing in the
  // operation. Two entries with pos_index 0 and 1, both with prefab_id 7, read as [(0, 7), (1,
  // 7)].
  if constexpr (std::is_same_v<V, std::vector<FightTeamInitSoldierPos>>) {
    c.Property(name, [member](const T& op) {
      py::list out;
      for (const auto& s : op.*member) out.append(py::make_tuple(s.pos_index, s.prefab_id));
      return out;
    });
  } else {
    c.Field(name, member);
  }
}

// Binds one operation kind that scripts can construct: a class below Base with an empty
// constructor and the fields its VisitAuthored names. The class is returned so that the caller can
// chain further members. Base must be bound already, because pybind11 refuses a class whose base
// it does not know.
template <class T, class Base>
Class<T, Holder<T>, Base> Kind(py::module_& m, const char* name) {
  Class<T, Holder<T>, Base> c(m, name);
  c.def(py::init<>());
  // The visitor gets each field's name and member pointer; the generic lambda takes members of
  // differing types. A field added to VisitAuthored therefore reaches scripts without a change
  // here.
  T::VisitAuthored([&](const char* field, auto member) { BindAuthored(c, field, member); });
  return c;
}

// Turns a weak reference into a shared one for a script. Null, which reads as None, comes out in
// two cases: the object has been freed, or something still holds it in memory although the engine
// counts it as destroyed. lock alone would miss the second case.
template <class T>
std::shared_ptr<T> Live(const std::weak_ptr<T>& w) {
  auto p = w.lock();
  return engine::IsAlive(p) ? p : nullptr;
}

// The order inside matters: FightOperation comes first as the root of all kinds, and
// FightNestedOperation has to precede UpdateHP, CreateBuff and RemoveBuff, which derive from it.
void BindOperations(py::module_& m) {
  // The root has no constructor for scripts; they build one of the kinds below. Its members are
  // bound once here and inherited by every kind, and a call through a member pointer still reaches
  // a kind's own override where the method is virtual.
  Class<FightOperation, Holder<FightOperation>>(m, "FightOperation")
      .Method("Param", &FightOperation::Param)
      .Method("Parse", &FightOperation::Parse)
      .Method("Execute", &FightOperation::Execute)
      .Method("End", &FightOperation::End)
      .Method("GetType", [](const FightOperation& op) { return std::string(op.ClassName()); })
      .Property("mgr", [](const FightOperation& op) { return Live(op.mgr); })
      .Field("end_time", &FightOperation::end_time);

  // team_id and pos can be assigned by a script, while formation has a getter only.
  Kind<FightOperationCreateTeam, FightOperation>(m, "FightOperationCreateTeam")
      .Field("team_id", &FightOperationCreateTeam::team_id)
      .Field("pos", &FightOperationCreateTeam::pos)
      .Property("formation", [](const FightOperationCreateTeam& op) { return op.formation; });
  // Kinds bound in a single statement without further members, like this one and EndTarget,
  // PrepareEnd and End below, show scripts just the inherited members and their authored fields.
  Kind<FightOperationChangeRound, FightOperation>(m, "FightOperationChangeRound");
  Kind<FightOperationMove, FightOperation>(m, "FightOperationMove")
      .Field("move_teams", &FightOperationMove::move_teams);
  // op_phase is locked afresh at each read. A script that stores the result keeps the phase in
  // memory, while one that reads the property again later may get None.
  Kind<FightOperationSkillShow, FightOperation>(m, "FightOperationSkillShow")
      .Method("ShowSelectTarget", &FightOperationSkillShow::ShowSelectTarget)
      .Method("HidePhase", &FightOperationSkillShow::HidePhase)
      .Property("op_phase", [](const FightOperationSkillShow& op) { return op.op_phase.lock(); })
      .Field("phase_teams", &FightOperationSkillShow::phase_teams)
      .Field("distance", &FightOperationSkillShow::distance)
      .Field("show_select_target", &FightOperationSkillShow::show_select_target);
  using BP = FightOperationBeginPhase;
  Kind<BP, FightOperation>(m, "FightOperationBeginPhase")
      .Method("AddTarget", &BP::AddTarget)
      .Field("phase_index", &BP::phase_index)
      .Field("unit_key", &BP::unit_key)
      .Field("skill_phase_id", &BP::skill_phase_id)
      .Field("targets", &BP::targets)
      .Field("skill_show_op", &BP::skill_show_op)
      .Field("action_targets", &BP::action_targets)
      .Field("cur_team", &BP::cur_team);
  using BT = FightOperationBeginTarget;
  // op_phase comes from a weak pointer and has no setter, so a script can look at the phase of a
  // target but cannot attach the target to another one.
  Kind<BT, FightOperation>(m, "FightOperationBeginTarget")
      .Field("unit_key", &BT::unit_key)
      .Property("op_phase", [](const BT& op) { return op.op_phase.lock(); })
      .Field("update_hp_phases", &BT::update_hp_phases)
      .Field("create_buff_phases", &BT::create_buff_phases)
      .Field("remove_buff_phases", &BT::remove_buff_phases);
  // Made with Class and not with Kind, so it has no constructor and no authored fields. It exists
  // to give the kinds derived from it their two weak references, each of which reads as None once
  // its operation is gone.
  Class<FightNestedOperation, Holder<FightNestedOperation>, FightOperation>(m, "FightNestedOperation")
      .Property("op_phase", [](const FightNestedOperation& op) { return op.op_phase.lock(); })
      .Property("op_target", [](const FightNestedOperation& op) { return op.op_target.lock(); });
  Kind<FightOperationUpdateHP, FightNestedOperation>(m, "FightOperationUpdateHP")
      .Field("team_id", &FightOperationUpdateHP::team_id)
      .Field("delta", &FightOperationUpdateHP::delta);
  Kind<FightOperationCreateBuff, FightNestedOperation>(m, "FightOperationCreateBuff")
      .Field("buff_key", &FightOperationCreateBuff::buff_key)
      .Field("unit_key", &FightOperationCreateBuff::unit_key);
  Kind<FightOperationRemoveBuff, FightNestedOperation>(m, "FightOperationRemoveBuff")
      .Field("buff_key", &FightOperationRemoveBuff::buff_key)
      .Field("unit_key", &FightOperationRemoveBuff::unit_key);
  Kind<FightOperationEndTarget, FightOperation>(m, "FightOperationEndTarget");
  Kind<FightOperationEndPhase, FightOperation>(m, "FightOperationEndPhase")
      .Property("op_phase", [](const FightOperationEndPhase& op) { return op.op_phase.lock(); });
  Kind<FightOperationRemoveTeam, FightOperation>(m, "FightOperationRemoveTeam")
      .Field("team_id", &FightOperationRemoveTeam::team_id);
  Kind<FightOperationPrepareEnd, FightOperation>(m, "FightOperationPrepareEnd");
  Kind<FightOperationEnd, FightOperation>(m, "FightOperationEnd");
  Kind<FightOperationWait, FightOperation>(m, "FightOperationWait")
      .Field("execute_eh", &FightOperationWait::execute_eh);
}

// None of these three classes has a constructor here, so scripts only receive instances from the
// client. A script may still hold a team or soldier that has no scene object; the lambdas that
// need the transform or the name therefore test game_object() first and answer with a zero vector,
// false or an empty string.
void BindTeams(py::module_& m) {
  Class<FightFormation, Holder<FightFormation>>(m, "FightFormation")
      .Method("GetCount", &FightFormation::GetCount)
      .Method("GetSoldierPos", &FightFormation::GetSoldierPos)
      .Field("soldier_pos", &FightFormation::soldier_pos);
  Class<FightSoldier, Holder<FightSoldier>>(m, "FightSoldier")
      .Method("IsDead", &FightSoldier::IsDead)
      .Method("Skin", [](const FightSoldier& s) { return s.Skin(); })
      .Method("Alpha", &FightSoldier::Alpha)
      .Method("FlipX", &FightSoldier::FlipX)
      .Method("GetPosition", [](const FightSoldier& s) {
        // The zero vector also stands for a soldier without a scene object, so a script cannot
        // tell that case from a soldier standing at the origin.
        return s.game_object() ? s.transform().Position() : engine::Vector3(0, 0, 0);
      })
      .Method("InTeam", [](const FightSoldier& s) {
        // Membership is judged by the scene hierarchy as well as by the soldier's weak team
        // pointer: a soldier whose pointer is set but whose transform hangs elsewhere gives false.
        // The tests run left to right, so both transforms are touched only after both objects are
        // known to exist.
        auto team = s.team.lock();
        return s.game_object() && team && team->game_object() &&
               s.transform().IsChildOf(&team->transform());
      })
      .Field("init_pos", &FightSoldier::init_pos)
      .Field("action", &FightSoldier::action)
      .Field("die", &FightSoldier::die)
      .Field("end_callback", &FightSoldier::end_callback)
      .Field("skel_anim", &FightSoldier::skel_anim);
  // UpdateHP is bound with its second argument fixed to null, so a script passes the delta alone.
  Class<FightTeam, Holder<FightTeam>>(m, "FightTeam")
      .Method("UpdateHP", [](FightTeam& t, int32_t delta) { return t.UpdateHP(delta, nullptr); })
      .Method("IsAlive", &FightTeam::IsAlive)
      .Method("StandingCount", &FightTeam::StandingCount)
      .Method("IsGray", &FightTeam::IsGray)
      .Method("GetLocalPosition", [](const FightTeam& t) {
        // This is the position relative to the parent, unlike GetPosition of a soldier, so the two
        // should not be compared directly.
        return t.game_object() ? t.transform().LocalPosition() : engine::Vector3(0, 0, 0);
      })
      .Method("GetName", [](const FightTeam& t) { return t.game_object() ? t.Name() : std::string(); })
      .Method("HpNumbers", [](const FightTeam& t) {
        // Texts of the floating numbers shown so far, under the team and its soldiers.
        std::vector<std::string> texts;
        // Declared as std::function because the lambda has to call itself by name. The walk goes
        // depth first and lists a parent before its children, so the texts follow the hierarchy
        // and not the order in time. If child A carries "-5", a child of A carries "-3" and the
        // next child B carries "+2", the result is "-5", "-3", "+2".
        std::function<void(const engine::Transform&)> walk = [&](const engine::Transform& at) {
          for (const auto& child : at.Children()) {
            if (auto number = child->GetComponent<FightHpNumber>()) texts.push_back(number->value);
            walk(child->transform());
          }
        };
        if (t.game_object()) walk(t.transform());
        return texts;
      })
      .Method("GroupSizes", [](const FightTeam& t) {
        std::vector<int32_t> sizes;
        // Only the first move_end_pos_cnt entries are reported, so the result has exactly that
        // many elements.
        for (int32_t g = 0; g < t.move_end_pos_cnt; ++g) {
          const auto& group = t.move_end_pos[static_cast<size_t>(g)].transform;
          int32_t soldiers = 0;
          // A group whose object is gone still adds a 0, which keeps each index in the result
          // equal to the group's index. Three groups with two soldiers, no live object and one
          // soldier give [2, 0, 1]. Only direct children that carry a FightSoldier count.
          if (engine::IsAlive(group))
            for (const auto& child : group->transform().Children())
              soldiers += child->GetComponent<FightSoldier>() ? 1 : 0;
          sizes.push_back(soldiers);
        }
        return sizes;
      })
      .Constant("MAX_TARGET", FightTeam::MAX_TARGET)
      .Field("create_team_config", &FightTeam::create_team_config)
      .Field("cur_hp", &FightTeam::cur_hp)
      .Field("max_hp", &FightTeam::max_hp)
      .Field("cur_pos", &FightTeam::cur_pos)
      .Field("target_pos", &FightTeam::target_pos)
      .Field("init_soldier_count", &FightTeam::init_soldier_count)
      .Field("soldiers", &FightTeam::soldiers)
      .Field("move_end_pos_cnt", &FightTeam::move_end_pos_cnt);
}

// Scripts cannot construct a stage; they get the current one from FightWrapper.fight_mgr or from
// an operation's mgr.
void BindStage(py::module_& m) {
  using DC = FightMgr::DelayCallConfig;
  Class<FightMgr, Holder<FightMgr>> stage(m, "FightMgr");
  // The stage class is the scope of this one, so it must exist first, and scripts write
  // FightMgr.DelayCallConfig(). Binding it ahead of RegisterDelayCall also lets pybind11 show the
  // Python name in that method's signature.
  Class<DC> delay_call(stage, "DelayCallConfig");
  delay_call.def(py::init<>());
  delay_call.Field("delay_seconds", &DC::delay_seconds)
      .Field("delay_call_eh", &DC::delay_call_eh);
  // Pending delay calls are exposed only as a number, delay_call_count, so scripts can add one
  // through RegisterDelayCall but cannot reach into the list.
  stage.Constant("GRID_MAX", FightMgr::GRID_MAX)
      .Method("PlayStart", &FightMgr::PlayStart)
      .Method("PlayEnd", [](FightMgr& s, py::object result) {
        // None calls PlayEnd without an argument, and anything else is converted and passed on.
        // The test is for None and not for a false value, so a result of 0 still arrives as 0. A
        // value that does not convert to an integer makes the cast throw.
        if (result.is_none())
          s.PlayEnd();
        else
          s.PlayEnd(result.cast<int32_t>());
      })
      .Method("Pause", &FightMgr::Pause)
      .Method("GetCurOP", &FightMgr::GetCurOP)
      .Method("GetTeam", &FightMgr::GetTeam)
      .Method("GetTeamByPos", &FightMgr::GetTeamByPos)
      .Method("GetGridPos", &FightMgr::GetGridPos)
      .Method("GetActionPos", [](const FightMgr& s, const std::shared_ptr<FightTeam>& team, int32_t unit) {
        // The C++ method takes a reference, so a team given as None has to be caught here; it
        // yields the zero vector.
        return team ? s.GetActionPos(*team, unit) : engine::Vector3(0, 0, 0);
      })
      .Method("IsGridShown", [](const FightMgr& s, int32_t action_team_pos, int32_t pos) {
        // A position that has no grid object counts as not shown, so a script needs no check of
        // its own before asking.
        auto g = s.GetGrid(action_team_pos, pos);
        return g && g->ActiveSelf();
      })
      .Method("IsGridSelectShown", [](const FightMgr& s, int32_t action_team_pos, int32_t pos) {
        // Follows the same rule as IsGridShown, but for the separate selection object of that
        // position.
        auto g = s.GetGridSelect(action_team_pos, pos);
        return g && g->ActiveSelf();
      })
      .Method("ShowGrid", &FightMgr::ShowGrid)
      .Method("ClearSelectTarget", &FightMgr::ClearSelectTarget)
      .Method("RegisterDelayCall", [](FightMgr& s, const DC& c) { s.RegisterDelayCall(c); })
      .Method("SetTimeScale", &FightMgr::SetTimeScale)
      .Method("SpeedUp", &FightMgr::SpeedUp)
      .Method("Round", &FightMgr::Round)
      .Method("MoveEnd", &FightMgr::MoveEnd)
      .Method("SkillShow", &FightMgr::SkillShow)
      .Method("CreateBuff", &FightMgr::CreateBuff)
      .Method("RemoveBuff", &FightMgr::RemoveBuff)
      .Method("TeamCount", [](const FightMgr& s) { return static_cast<int32_t>(s.TeamsInOrder().size()); })
      .Field("op_index", &FightMgr::op_index)
      .Field("cur_operation", &FightMgr::cur_operation)
      .Field("select_grid_loop", &FightMgr::select_grid_loop)
      .Field("select_grid_cur_index", &FightMgr::select_grid_cur_index)
      .Property("delay_call_count", [](const FightMgr& s) { return static_cast<int32_t>(s.delay_calls.size()); });
  // The tuning fields are added one at a time after the chain above, which is why the class is
  // kept in a named variable. A field added to VisitTuning becomes visible to scripts without a
  // change here.
  FightMgr::VisitTuning([&](const char* name, auto member) { stage.Field(name, member); });
}

void BindWrapper(py::module_& m) {
  using W = FightWrapper;
  // No constructor and no shared holder are given, unlike the operations above; scripts reach the
  // object through Instance(). Pause is a property here, to be read and assigned, whereas
  // FightMgr.Pause is a method to be called. HasPrefab runs LoadPrefab and reports only whether it
  // returned something, so asking is not a mere lookup. fight_mgr has no setter, while the
  // delegates are plain fields that a script assigns.
  Class<W>(m, "FightWrapper")
      .Instance()
      .Method("RegisterPlay", &W::RegisterPlay)
      .Method("RegisterPrefab", &W::RegisterPrefab)
      .Method("RegisterFormation", &W::RegisterFormation)
      .Method("BeginFightFun", &W::BeginFightFun)
      .Method("CreateUnitFun", &W::CreateUnitFun)
      .Method("BeginPhaseFun", &W::BeginPhaseFun)
      .Method("BeginTargetFun", &W::BeginTargetFun)
      .Method("ChangeHPFun", &W::ChangeHPFun)
      .Method("CreateBuffFun", &W::CreateBuffFun)
      .Method("RemoveBuffFun", &W::RemoveBuffFun)
      .Method("EndTargetFun", &W::EndTargetFun)
      .Method("EndPhaseFun", &W::EndPhaseFun)
      .Method("ChangeRoundFun", &W::ChangeRoundFun)
      .Method("RemoveUnitFun", &W::RemoveUnitFun)
      .Method("EndFightFun", &W::EndFightFun)
      .Method("AddOperation", &W::AddOperation)
      .Method("PlayStart", &W::PlayStart)
      .Method("PlayEnd", &W::PlayEnd)
      .Property("Pause", &W::GetPause, &W::SetPause)
      .Method("SetTimeScale", &W::SetTimeScale)
      .Method("Clear", &W::Clear)
      .Method("IsFightDataError", &W::IsFightDataError)
      .Method("LoadOperation", &W::LoadOperation)
      .Method("LoadFormation", &W::LoadFormation)
      .Method("HasPrefab", [](W& w, int32_t id) { return w.LoadPrefab(id) != nullptr; })
      .Method("OPFightStart", &W::OPFightStart)
      .Method("OPAddTeam", &W::OPAddTeam)
      .Method("OPSetTeamHP", &W::OPSetTeamHP)
      .Method("OPMoveEnd", &W::OPMoveEnd)
      .Method("OPPlaySkillShow", &W::OPPlaySkillShow)
      .Method("OPSelectGridEnd", &W::OPSelectGridEnd)
      .Method("OPCreateBuff", &W::OPCreateBuff)
      .Method("OPRemoveBuff", &W::OPRemoveBuff)
      .Method("OPRound", &W::OPRound)
      .Method("OPPlaySound", &W::OPPlaySound)
      .Method("OPGetFightDistance", &W::OPGetFightDistance)
      .Method("OPPhaseEnd", &W::OPPhaseEnd)
      .Method("OPFightPrepareEnd", &W::OPFightPrepareEnd)
      .Method("OPFightEnd", &W::OPFightEnd)
      .Field("show_log", &W::show_log)
      .Field("operations", &W::operations)
      .Field("inc_hp_effect", &W::inc_hp_effect)
      .Field("dec_hp_effect", &W::dec_hp_effect)
      .Field("my_grid_effect", &W::my_grid_effect)
      .Field("enemy_grid_effect", &W::enemy_grid_effect)
      .Field("my_grid_effect_select", &W::my_grid_effect_select)
      .Field("enemy_grid_effect_select", &W::enemy_grid_effect_select)
      .Property("fight_mgr", [](const W& w) { return w.Stage(); })
      .Field("cur_fight_distance", &W::cur_fight_distance)
      .Field("start_delegate", &W::start_delegate)
      .Field("add_team_delegate", &W::add_team_delegate)
      .Field("set_team_hp_delegate", &W::set_team_hp_delegate)
      .Field("move_end_delegate", &W::move_end_delegate)
      .Field("skill_show_delegate", &W::skill_show_delegate)
      .Field("select_grid_end_delegate", &W::select_grid_end_delegate)
      .Field("create_buff_delegate", &W::create_buff_delegate)
      .Field("remove_buff_delegate", &W::remove_buff_delegate)
      .Field("round_delegate", &W::round_delegate)
      .Field("play_sound_delegate", &W::play_sound_delegate)
      .Field("get_distance_delegate", &W::get_distance_delegate)
      .Field("phase_end_delegate", &W::phase_end_delegate)
      .Field("prepare_end_delegate", &W::prepare_end_delegate)
      .Field("end_delegate", &W::end_delegate);
}

}  // namespace

void BindBattle(py::module_& m) {
  // These tables are plain dictionaries and not enums, so scripts look the numbers up by key:
  // SoldierActionFlag["run"] is 1. The values are literals, not tied to any C++ constant, so a
  // change to the numbers the client uses has to be repeated here by hand.
  m.attr("SoldierActionFlag") = py::dict(py::arg("stand") = 0, py::arg("run") = 1, py::arg("attack") = 2,
                                         py::arg("die") = 3, py::arg("prepare") = 4, py::arg("skill") = 5,
                                         py::arg("explode") = 6);
  // The first key is the string "None", not Python's None: SoldierFlag["None"] is 0. Python
  // reserves that word, so a script could not write it as a keyword argument itself.
  m.attr("SoldierFlag") = py::dict(py::arg("None") = 0, py::arg("h_sheshou") = 1, py::arg("h_chedui") = 2,
                                   py::arg("h_zhanshi") = 3, py::arg("l_sheshou") = 4, py::arg("l_chedui") = 5,
                                   py::arg("l_zhanshi") = 6, py::arg("h_sangshi") = 7);
  m.attr("PhaseMoveFlag") = py::dict(py::arg("stay") = 0, py::arg("move_first_target") = 1,
                                     py::arg("split_every_target") = 2);
  // References between the groups run both ways: an operation's mgr returns a FightMgr, and
  // GetActionPos takes a FightTeam. That works because pybind11 looks a type up when a value is
  // converted, not when the member is bound. Only base classes and enclosing scopes must come
  // first, and each group binds its own.
  BindOperations(m);
  BindTeams(m);
  BindStage(m);
  BindWrapper(m);
}

}  // namespace script
