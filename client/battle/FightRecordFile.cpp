/*
 * Turns a battle record written as JSON into a checked FightRecordFile and plays it into a
 * FightWrapper. Load reads the bytes and passes them to Parse, then resolves relative paths
 * against the record's folder; after a direct Parse the paths remain as written. The helpers
 * refuse bad input by throwing Refused with the place of the fault, which Parse turns into an
 * error text and an empty result. Apply comes last: it registers the assets and effect ids first,
 * then issues the calls in file order.
 */
#include "client/battle/FightRecordFile.h"

#include <fstream>
#include <limits>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "client/battle/FightOperations.h"
#include "client/battle/FightWrapper.h"
#include "platform/assets/TypeRegistry.h"

namespace {

using json = nlohmann::json;

// A refusal with the place it was found; caught once in Parse.
struct Refused : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Accepts whole numbers only: 3 passes, but 3.0 is stored as a floating-point value and is
// refused.
int32_t Int32(const json& v, const std::string& where) {
  if (!v.is_number_integer()) throw Refused(where + ": expected a whole number");
  // The parser stores non-negative integers as unsigned. They are compared as such because a huge
  // one would wrap when read as signed: 18446744073709551615 would come out as -1 and pass the
  // range check.
  if (v.is_number_unsigned()) {
    if (v.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int32_t>::max()))
      throw Refused(where + ": outside 32 bits");
    return static_cast<int32_t>(v.get<uint64_t>());
  }
  int64_t n = v.get<int64_t>();
  if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max())
    throw Refused(where + ": outside 32 bits");
  return static_cast<int32_t>(n);
}

std::string Text(const json& v, const std::string& where) {
  if (!v.is_string()) throw Refused(where + ": expected a string");
  const auto& s = v.get_ref<const std::string&>();
  // The limit counts bytes, not characters.
  if (s.empty() || s.size() > FightRecordFile::kMaxText) throw Refused(where + ": empty or too long");
  return s;
}

int32_t Key(const std::string& text, const std::string& where) {
  // Decimal only, as the file's writer prints ids: no signs other than "-", no spaces.
  size_t at = text.size() > 0 && text[0] == '-' ? 1 : 0;
  // Eleven characters are just enough for "-2147483648". The limit also keeps the sum below within
  // 64 bits, so it cannot overflow before the range check. A lone "-" has no digits and is
  // refused.
  if (at == text.size() || text.size() > 11) throw Refused(where + ": the key " + text + " is not an id");
  int64_t n = 0;
  for (size_t i = at; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') throw Refused(where + ": the key " + text + " is not an id");
    // "-12" starts after the sign and builds 1, then 12, and is negated at the end to -12.
    n = n * 10 + (text[i] - '0');
  }
  if (at) n = -n;
  // Tested after the sign is applied, since the range is lopsided: -2147483648 is allowed,
  // 2147483648 is not.
  if (n < std::numeric_limits<int32_t>::min() || n > std::numeric_limits<int32_t>::max())
    throw Refused(where + ": the key " + text + " is outside 32 bits");
  return static_cast<int32_t>(n);
}

void Registry(const json& doc, const char* name, std::map<int32_t, std::string>* out) {
  // A missing registry is allowed and leaves the map empty. The test must come before the lookup,
  // because indexing a const JSON object with an absent key is undefined.
  if (!doc.contains(name)) return;
  const json& r = doc[name];
  if (!r.is_object()) throw Refused(std::string(name) + ": expected an object of id: path");
  if (r.size() > FightRecordFile::kMaxEntries) throw Refused(std::string(name) + ": too many entries");
  for (auto it = r.begin(); it != r.end(); ++it) {
    // The location names both registry and key, such as "plays.12", so that a refusal points to
    // the exact entry.
    std::string where = std::string(name) + "." + it.key();
    (*out)[Key(it.key(), where)] = Text(it.value(), where);
  }
}

struct CallShape {
  const char* name;
  FightRecordCall::Kind kind;
  // How many integers must follow the name. No row may ask for more than the call's args array can
  // hold.
  size_t ints;
};

// The names accepted in a record, matched exactly. A new kind of call needs a row here and a case
// in Apply.
const CallShape kCalls[] = {
    {"BeginFightFun", FightRecordCall::BeginFight, 0},   {"CreateUnitFun", FightRecordCall::CreateUnit, 4},
    {"BeginPhaseFun", FightRecordCall::BeginPhase, 3},   {"BeginTargetFun", FightRecordCall::BeginTarget, 1},
    {"ChangeHPFun", FightRecordCall::ChangeHP, 3},       {"CreateBuffFun", FightRecordCall::CreateBuff, 3},
    {"RemoveBuffFun", FightRecordCall::RemoveBuff, 1},   {"EndTargetFun", FightRecordCall::EndTarget, 0},
    {"EndPhaseFun", FightRecordCall::EndPhase, 0},       {"ChangeRoundFun", FightRecordCall::ChangeRound, 1},
    {"RemoveUnitFun", FightRecordCall::RemoveUnit, 1},   {"EndFightFun", FightRecordCall::EndFight, 1},
};

// Creates an operation by its class name through the type registry and sets the listed fields by
// name. Fields that are not mentioned keep the defaults of a new object.
std::shared_ptr<FightOperation> MakeOperation(const json& entry, const std::string& where) {
  if (!entry.is_object() || !entry.contains("kind")) throw Refused(where + ": expected {\"kind\": ..., field: value}");
  std::string kind = Text(entry["kind"], where + ".kind");
  const engine::TypeInfo* info = engine::TypeRegistry::Instance().Find(kind);
  std::shared_ptr<engine::DataAsset> made = info ? info->NewData() : nullptr;
  // The registry also knows data assets that are not operations, such as formations. The cast
  // gives null for those, and for an unknown kind as well.
  auto op = std::dynamic_pointer_cast<FightOperation>(made);
  if (!op) throw Refused(where + ": " + kind + " is not an operation kind");
  for (auto it = entry.begin(); it != entry.end(); ++it) {
    if (it.key() == "kind") continue;
    const json& v = it.value();
    engine::Value value;
    if (v.is_boolean())
      value = engine::Value(v.get<bool>());
    else if (v.is_number_integer())
      value = engine::Value(static_cast<int64_t>(Int32(v, where + "." + it.key())));
    else if (v.is_number())
      value = engine::Value(v.get<double>());
    else if (v.is_string())
      value = engine::Value(Text(v, where + "." + it.key()));
    else
      throw Refused(where + "." + it.key() + ": expected a number, a boolean or a string");
    // Fails for an unknown field as well as for a value of the wrong type, so a misspelt name is
    // not silently ignored.
    if (!engine::TypeRegistry::Instance().SetField(*op, it.key(), value))
      throw Refused(where + ": " + kind + " has no field " + it.key() + " of that type");
  }
  return op;
}

FightRecordCall Call(const json& c, size_t index) {
  std::string where = "calls[" + std::to_string(index) + "]";
  if (!c.is_array() || c.empty() || !c[0].is_string()) throw Refused(where + ": expected [\"Name\", arguments...]");
  const std::string& name = c[0].get_ref<const std::string&>();
  FightRecordCall call;
  // Handled apart from the table, because its one argument is an object and not a row of integers.
  if (name == "AddOperation") {
    if (c.size() != 2) throw Refused(where + ": AddOperation takes one operation");
    call.kind = FightRecordCall::AddOperation;
    call.op = MakeOperation(c[1], where);
    return call;
  }
  for (const CallShape& shape : kCalls) {
    if (name != shape.name) continue;
    // The name itself takes up one element: ["ChangeHPFun", 3, -20, 1] has four, which matches
    // three integers plus one, and fills args[0] to args[2].
    if (c.size() != shape.ints + 1)
      throw Refused(where + ": " + name + " takes " + std::to_string(shape.ints) + " arguments");
    call.kind = shape.kind;
    for (size_t i = 0; i < shape.ints; ++i) call.args[i] = Int32(c[i + 1], where + "[" + std::to_string(i + 1) + "]");
    return call;
  }
  // This name has not been through the length check of Text, so it is cut to keep the message
  // short.
  throw Refused(where + ": no call named " + name.substr(0, 64));
}

// An absent effect leaves the optional empty, which Apply treats differently from a given 0.
void Effect(const json& effects, const char* name, std::optional<int32_t>* out) {
  if (effects.contains(name)) *out = Int32(effects[name], std::string("effects.") + name);
}

// Only a leading slash counts as absolute.
bool IsAbsolute(const std::string& path) { return !path.empty() && path[0] == '/'; }

}  // namespace

// Checks the whole record before anything can be applied. The result is reset at the start and
// again after a refusal, so a failed call never leaves a half-filled record behind.
bool FightRecordFile::Parse(const uint8_t* data, size_t size, FightRecordFile* out, std::string* error) {
  // The kinds must be known before MakeOperation looks them up.
  RegisterFightKinds();
  *out = FightRecordFile();
  // Checked before parsing, so an oversized input costs no work. In the message, shifting by 20
  // turns bytes into MiB: 8388608 becomes 8.
  if (size > kMaxFileBytes) {
    *error = "larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB";
    return false;
  }
  // With exceptions off, a syntax error comes back as a discarded value and not as a throw.
  json doc = json::parse(data, data + size, nullptr, /*allow_exceptions=*/false);
  if (doc.is_discarded()) {
    *error = "not JSON";
    return false;
  }
  try {
    if (!doc.is_object()) throw Refused("expected one JSON object");
    Registry(doc, "plays", &out->plays);
    Registry(doc, "prefabs", &out->prefabs);
    Registry(doc, "formations", &out->formations);
    if (doc.contains("effects")) {
      const json& e = doc["effects"];
      if (!e.is_object()) throw Refused("effects: expected an object of name: id");
      Effect(e, "inc_hp", &out->inc_hp);
      Effect(e, "dec_hp", &out->dec_hp);
      Effect(e, "my_grid", &out->my_grid);
      Effect(e, "enemy_grid", &out->enemy_grid);
      Effect(e, "my_grid_select", &out->my_grid_select);
      Effect(e, "enemy_grid_select", &out->enemy_grid_select);
    }
    if (doc.contains("scene")) out->scene = Text(doc["scene"], "scene");
    if (doc.contains("ui_packages")) {
      const json& u = doc["ui_packages"];
      if (!u.is_array() || u.size() > kMaxEntries) throw Refused("ui_packages: expected a list of paths");
      for (size_t i = 0; i < u.size(); ++i) out->ui_packages.push_back(Text(u[i], "ui_packages[" + std::to_string(i) + "]"));
    }
    if (doc.contains("distance")) out->distance = Int32(doc["distance"], "distance");
    if (doc.contains("select_target")) {
      const json& t = doc["select_target"];
      // The type tests stand before the reads on purpose: reading a number from another type
      // throws the library's own exception, which the handler for Refused does not catch.
      if (!t.is_object() || !t.contains("interval") || !t.contains("loop") || !t["interval"].is_number() ||
          !(t["interval"].get<double>() > 0) || t["interval"].get<double>() > 60)
        throw Refused("select_target: expected {\"interval\": seconds above 0, \"loop\": steps}");
      int32_t loop = Int32(t["loop"], "select_target.loop");
      if (loop < 1 || loop > 1000) throw Refused("select_target.loop: expected 1 .. 1000");
      out->select_interval = static_cast<float>(t["interval"].get<double>());
      out->select_loop = loop;
    }
    if (doc.contains("speed")) {
      const json& s = doc["speed"];
      if (!s.is_number() || !(s.get<double>() > 0) || s.get<double>() > 1000)
        throw Refused("speed: expected a number above 0, at most 1000");
      out->speed = s.get<double>();
    }
    // The only required member. An empty list is accepted.
    if (!doc.contains("calls") || !doc["calls"].is_array()) throw Refused("calls: expected a list of calls");
    const json& calls = doc["calls"];
    if (calls.size() > kMaxCalls) throw Refused("calls: more than " + std::to_string(kMaxCalls));
    out->calls.reserve(calls.size());
    for (size_t i = 0; i < calls.size(); ++i) out->calls.push_back(Call(calls[i], i));
  } catch (const Refused& e) {
    *error = e.what();
    *out = FightRecordFile();
    return false;
  }
  return true;
}

bool FightRecordFile::Load(const std::string& path, FightRecordFile* out, std::string* error) {
  // Opening at the end makes the read position equal to the file size.
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1;
  if (size < 0) {
    *error = "cannot read the file";
    return false;
  }
  // Refused before the buffer is allocated. Negative sizes are already gone, so the cast is exact.
  if (static_cast<uint64_t>(size) > kMaxFileBytes) {
    *error = "larger than " + std::to_string(kMaxFileBytes >> 20) + " MiB";
    return false;
  }
  std::vector<uint8_t> bytes(static_cast<size_t>(size));
  in.seekg(0);
  // An empty file skips the read and is then refused by Parse, since empty text is not JSON.
  if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) {
    *error = "cannot read the file";
    return false;
  }
  if (!Parse(bytes.data(), bytes.size(), out, error)) return false;
  size_t slash = path.find_last_of('/');
  // The slash is kept, so "/a/b/rec.json" gives "/a/b/" and a path can simply be appended. A bare
  // "rec.json" gives an empty folder and leaves the paths as they are.
  std::string folder = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  auto place = [&](std::string& p) {
    if (!IsAbsolute(p)) p = folder + p;
  };
  for (auto* registry : {&out->plays, &out->prefabs, &out->formations})
    for (auto& entry : *registry) place(entry.second);
  // An absent scene must stay empty; prefixing it would turn it into the folder's path.
  if (!out->scene.empty()) place(out->scene);
  for (std::string& p : out->ui_packages) place(p);
  return true;
}

// Leaves the record unchanged, so it can be applied again for another replay. Assets and effect
// ids go in before the calls, so that they are in place for any call that looks them up.
void FightRecordFile::Apply(FightWrapper& w) const {
  for (const auto& e : plays) w.RegisterPlay(e.first, e.second);
  for (const auto& e : prefabs) w.RegisterPrefab(e.first, e.second);
  for (const auto& e : formations) w.RegisterFormation(e.first, e.second);
  // Ids that the record does not give keep the wrapper's current values.
  if (inc_hp) w.inc_hp_effect = *inc_hp;
  if (dec_hp) w.dec_hp_effect = *dec_hp;
  if (my_grid) w.my_grid_effect = *my_grid;
  if (enemy_grid) w.enemy_grid_effect = *enemy_grid;
  if (my_grid_select) w.my_grid_effect_select = *my_grid_select;
  if (enemy_grid_select) w.enemy_grid_effect_select = *enemy_grid_select;
  for (const FightRecordCall& c : calls) {
    // Parse has filled exactly as many entries as the kind's row in kCalls states, and the cases
    // below must read no more than that.
    const int32_t* a = c.args;
    switch (c.kind) {
      case FightRecordCall::BeginFight: w.BeginFightFun(); break;
      case FightRecordCall::CreateUnit: w.CreateUnitFun(a[0], a[1], a[2], a[3]); break;
      case FightRecordCall::BeginPhase: w.BeginPhaseFun(a[0], a[1], a[2]); break;
      case FightRecordCall::BeginTarget: w.BeginTargetFun(a[0]); break;
      case FightRecordCall::ChangeHP: w.ChangeHPFun(a[0], a[1], a[2]); break;
      case FightRecordCall::CreateBuff: w.CreateBuffFun(a[0], a[1], a[2]); break;
      case FightRecordCall::RemoveBuff: w.RemoveBuffFun(a[0]); break;
      case FightRecordCall::EndTarget: w.EndTargetFun(); break;
      case FightRecordCall::EndPhase: w.EndPhaseFun(); break;
      case FightRecordCall::ChangeRound: w.ChangeRoundFun(a[0]); break;
      case FightRecordCall::RemoveUnit: w.RemoveUnitFun(a[0]); break;
      // Each replay gets its own copy: an operation runs at most once.
      case FightRecordCall::AddOperation: w.AddOperation(c.op ? c.op->Clone() : nullptr); break;
      case FightRecordCall::EndFight: w.EndFightFun(a[0]); break;
    }
  }
}
