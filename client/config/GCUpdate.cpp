/*
 * Takes the client from launch to the point where a Python download module takes over. The steps
 * run in order: settings, default release number, signed update head, update table, hand-over;
 * each network step ends in a callback that starts the next one. The head comes before the table
 * because its verified facts, kept in head_facts_, are what the table is checked against. A
 * refused download is fetched again, replaced by the release stored on the device, or ends the
 * update in State::Stopped. The stored script, table, head and release floor carry the result over
 * to the next launch.
 */
#include "client/config/GCUpdate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <ctime>

#include "client/config/GCHelp.h"
#include "client/config/GCHiddenRule.h"
#include "client/config/OSWrapper.h"
#include "client/config/UpdateSignature.h"
#include "client/core/Failure.h"
#include "client/core/FileContent.h"
#include "client/core/GCIO.h"
#include "client/core/TextNumber.h"
#include "client/core/GCTime.h"
#include "client/net/GCHttpGroup.h"
#include "client/script/GCByteArray.h"
#include "client/script/GCPython.h"
#include "platform/engine/Application.h"

namespace {

using ByteCallback = GCDelegate::ByteArrayParamDelegate;

constexpr const char* kNoMachineRow = "请在本地后台添加客户端机器信息： ";
constexpr const char* kNoLinuxList = "不能获取Linux机器上的客户端列表";
constexpr const char* kNoWindowsList = "不能获取Windows机器上的客户端列表";
// A machine-info row is read at indexes 0 to 8, hence nine fields.
constexpr size_t kMachineRowFields = 9;
// Four groups of three digits and three dots: 4 * 3 + 3 = 15.
constexpr size_t kPublicIPMaxChars = 15;

// Raises instead of picking a substitute, so the caller decides what a bad number means: from the
// server it stops the update, while in the last-release and floor files it is logged and counts as
// 0.
int32_t ParseReleaseNumber(const std::string& text, const std::string& what) {
  std::optional<int32_t> v = ParseInt32(text);
  if (!v) throw GCError("[GCUpdate] " + what + " is not a number: \"" + text + "\"");
  return *v;
}

std::string Text(const std::shared_ptr<GCByteArray>& bytes) {
  if (!bytes || !bytes->GetBytes()) return "";
  const GCBytes& b = *bytes->GetBytes();
  return std::string(b.begin(), b.end());
}

// Hands out the same storage without copying it, and an empty one for a missing array, so callers
// can dereference the result unchecked.
std::shared_ptr<GCBytes> Storage(const std::shared_ptr<GCByteArray>& bytes) {
  if (!bytes || !bytes->GetBytes()) return std::make_shared<GCBytes>();
  return bytes->GetBytes();
}

bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// The whole file; with create, a missing file is made empty first.
std::string ReadWholeFile(const std::string& path, bool create) {
  std::string content;
  std::string failure = ReadFileContent(path, create, &content);
  // The reader reports a failure as text; it becomes an exception here so that Step or a caller's
  // own catch can deal with it.
  if (!failure.empty()) throw GCError("[GCUpdate] " + failure);
  return content;
}

void ReplaceFile(const std::string& path, const GCBytes& content) {
  std::string failure = ReplaceFileContent(
      path, std::string_view(reinterpret_cast<const char*>(content.data()), content.size()));
  if (!failure.empty()) throw GCError("[GCUpdate] " + failure);
}

// Characters as the scripts count them (UTF-16 code units) of UTF-8 text.
size_t TextLength(const std::string& s) {
  size_t n = 0;
  for (unsigned char c : s) {
    // Continuation bytes (binary 10xxxxxx) add nothing. A lead byte from 0xF0 up starts a
    // character beyond U+FFFF, which takes two UTF-16 units: a two-byte letter counts 1, a
    // four-byte emoji 2.
    if ((c & 0xC0) == 0x80) continue;
    n += c >= 0xF0 ? 2 : 1;
  }
  return n;
}

std::string PublicKey() {
  const std::string key = update_signature::PUBLIC_KEY_KEY;
  std::string public_key = GCHiddenRule::Instance().GetStringDefineInResource(key);
  // The lookup answers with the key's own name when no line defines it; that name must not be
  // passed on as if it were a public key.
  if (public_key == key) public_key.clear();
  return public_key;
}

std::shared_ptr<GCTabTable> TableOf(const std::string& bytes) {
  return std::make_shared<GCTabTable>(std::make_shared<GCBytes>(bytes.begin(), bytes.end()));
}

bool SameBytes(const std::string& a, const GCBytes& b) {
  // Sizes are compared first, so memcmp stays within both buffers; it is skipped for empty
  // content, whose data pointer may be null.
  return a.size() == b.size() && (b.empty() || std::memcmp(a.data(), b.data(), b.size()) == 0);
}

// Player builds hold to the release floor; development builds and developer devices follow
// the server's default release, backwards too.
bool FollowsDefaultRelease() {
  GCHiddenRule& rule = GCHiddenRule::Instance();
  return rule.IsDevelop() || rule.IsDeveloper();
}

}  // namespace

GCUpdate& GCUpdate::Instance() {
  static GCUpdate* instance = [] {
    // Created once and not deleted, so the two name and number sources below can keep a plain
    // pointer to it.
    GCUpdate* update = new GCUpdate();
    // The remote log channel names this device and its release as the update found them.
    GCIO::Instance().SetIOToolNameSource([update] { return update->GetIOToolName(); });
    GCIO::Instance().SetReleaseNumberSource([update] { return update->release_number; });
    return update;
  }();
  return *instance;
}

GCUpdate::~GCUpdate() {
  // The frame callback holds a plain pointer to this object and has to be taken off the list
  // before the object goes. The flag tells whether Step4_ClientDownload ever added it.
  if (!on_frame_list_) return;
  GCTime& time = GCTime::Instance();
  time.SetUpdateCallback(time.UpdateCallback() -
                         GCDelegate::EmptyDelegate::Bind(this, &GCUpdate::Update));
}

// Runs one step's body and marks the update stopped when it raises, then passes the exception on.
// Steps nest, because a step often calls the next one from inside its own body, so one failure can
// pass through several of these handlers on its way out.
template <class F>
void GCUpdate::Step(F&& f) {
  try {
    f();
  } catch (...) {
    SetState(State::Stopped);
    throw;
  }
}

// --- Start and step 1: which update settings ---

void GCUpdate::Start() {
  // Step rethrows after recording the stop; this outer guard keeps the failure from reaching
  // whoever called Start.
  GCGuard([this] {
    Step([this] {
      GCHelp::Instance().BindDebugButton(GCHiddenRule::Instance().LanguageComponent());
      SendJoinStep(20);
      Step1_DetermineClientUpdateInfo();
    });
  });
}

void GCUpdate::Step1_DetermineClientUpdateInfo() {
  Step([this] {
    GCHiddenRule& rule = GCHiddenRule::Instance();
    // A player build on an ordinary device needs no machine list and goes straight to step 2 with
    // the settings built into it. The others ask the Linux server first.
    if (!rule.IsDeveloper() && !rule.IsDevelop()) {
      TakeBuildSettings();
      Step2_DetermineDefaultReleaseNumber();
      return;
    }
    SetState(State::MachineInfo);
    FetchMachineInfo(rule.GetLinuxMachineInfoHostPort(), rule.GetLinuxMachineInfoURL());
  });
}

// Used for players and also for a developer device running a player build whose id is not in the
// machine list.
void GCUpdate::TakeBuildSettings() {
  GCHiddenRule& rule = GCHiddenRule::Instance();
  game_operator = rule.GetGameOperatorDefineInResource();
  game_logic = rule.GetGameLogicDefineInResource();
  client_update_host_port = rule.GetClientUpdateHostPortDefineInResource();
}

void GCUpdate::FetchMachineInfo(const std::string& host_port, const std::string& uri) {
  if (host_port.empty()) {
    // A build without that developer server: there is nothing to ask, which ends the same
    // way as a server that does not answer.
    GCIO::Instance().WriteLine("[GCUpdate] no machine-info server is set for " + uri);
    OnDownloadMachineInfo(nullptr);
    return;
  }
  auto request = GCHttpGroup::Instance().HttpAccess(host_port, uri, "");
  request->SetAfterResponse(ByteCallback::Bind(this, &GCUpdate::OnDownloadMachineInfo));
}

void GCUpdate::OnDownloadMachineInfo(const std::shared_ptr<GCByteArray>& bytes) {
  Step([&] {
    GCHiddenRule& rule = GCHiddenRule::Instance();
    if (!bytes) {
      // machine_name doubles as the marker that the second server has been tried. With neither
      // server set, a development build comes here twice within one call chain: "unknown" becomes
      // "unvisit" and the Windows server is asked; the second time the name no longer matches, so
      // the update stops. Without the marker the two functions would call each other endlessly.
      if (rule.IsDevelop() && machine_name == "unknown") {
        machine_name = "unvisit";
        FetchMachineInfo(rule.GetWindowsMachineInfoHostPort(), rule.GetWindowsMachineInfoURL());
        return;
      }
      rule.SetDebugText(rule.IsDeveloper() ? kNoLinuxList : kNoWindowsList);
      SetState(State::Stopped);
      return;
    }
    GCTabTable info(Storage(bytes));
    const GCTabTable::Row* row = info.GetBodyList(UUID());
    // Development builds may share one general row when the device has none of its own.
    if (!row && rule.IsDevelop()) row = info.GetBodyList("Android");
    if (!row) {
      if (rule.IsDevelop()) {
        const std::string text = kNoMachineRow + UUID();
        rule.SetDebugText(text);
        GCIO::Instance().WriteLine(text);
        SetState(State::Stopped);
        return;
      }
      TakeBuildSettings();
      Step2_DetermineDefaultReleaseNumber();
      return;
    }
    const GCTabTable::Row& r = *row;
    // Checked before the fields are indexed. r[0] can be named in the message even for a short
    // row, since the parser gives a row at least its key.
    if (r.size() < kMachineRowFields)
      throw GCError("[GCUpdate] machine-info row " + r[0] + " has " + std::to_string(r.size()) +
                    " fields, fewer than " + std::to_string(kMachineRowFields));
    // The id may be unreadable without stopping the update; it then counts as 0.
    machine_id = ParseInt32(r[1]).value_or(0);
    machine_name = r[2];
    game_operator = r[3];
    game_logic = r[4];
    game_world = r[5];
    language = r[6];
    client_update_host_port = r[7];
    GCIO::Instance().WriteFileLine("列表的信息<" + machine_name + "|" + game_operator + "|" +
                                   game_logic + "|" + game_world + "|" + language + "|" +
                                   client_update_host_port + ">");
    // An empty last field leaves the remote log host as it was.
    if (!r[8].empty()) GCIO::Instance().SetHost(r[8]);
    Step2_DetermineDefaultReleaseNumber();
  });
}

// --- Step 2: release number ---

void GCUpdate::Step2_DetermineDefaultReleaseNumber() {
  Step([this] {
    if (client_update_host_port.empty()) {
      // Nothing could ever answer, and a network check against no server would hold back
      // every other request of the client for good.
      GCIO::Instance().WriteLine("[GCUpdate] no update server is set; the update stops");
      SetState(State::Stopped);
      return;
    }
    SetState(State::ReleaseNumber);
    GCHttpGroup& group = GCHttpGroup::Instance();
    group.SetPingURL(client_update_host_port + BUILD_ROOT + "ping.txt");
    GCHttpRequest::RestDownloadFromHttpSize();
    auto request = group.HttpAccess(client_update_host_port,
                                    BUILD_ROOT + game_logic + "/default_release_number.bin", "");
    request->TryForever();
    request->SetAfterResponse(ByteCallback::Bind(this, &GCUpdate::OnDownloadDefaultReleaseNumber));
  });
}

void GCUpdate::OnDownloadDefaultReleaseNumber(const std::shared_ptr<GCByteArray>& bytes) {
  Step([&] {
    if (!bytes) {
      GCIO::Instance().WriteLine("GE_EXC, 未能获取默认的发布号");
      SetState(State::Stopped);
      return;
    }
    const int32_t default_release = ParseReleaseNumber(Text(bytes), "default release number");
    int32_t last = 0;
    // Has its own catch because a damaged local file should not stop the update: it is logged and
    // counts as 0, which leaves the server's number to decide.
    try {
      const std::string path = GCIO::Instance().GetExistFolderFilePath(LAST_RELEASE_FILE);
      if (FileExists(path)) last = ParseReleaseNumber(ReadWholeFile(path, false), LAST_RELEASE_FILE);
    } catch (...) {
      GCIO::Instance().WriteLine(CurrentFailureText());
      last = 0;
    }
    // A device never goes back to an older release, unless it is a developer's.
    release_number = FollowsDefaultRelease() ? default_release : std::max(default_release, last);
    GCIO::Instance().WriteFileLine("发布号：" + std::to_string(default_release) + "|" +
                                   std::to_string(last) + "|" + std::to_string(release_number));
    const int32_t floor = ReadReleaseFloor();
    // Tests the server's number, not the maximum taken above. With a floor of 125, a default of
    // 120 sends a player device to its stored release even if release_number is 125; a default
    // equal to the floor goes on normally.
    if (default_release < floor) {
      if (!FollowsDefaultRelease()) {
        // The server points back to a release this device has moved past: asking for the
        // floor's release instead could wait for ever on a release the server no longer has.
        GCIO::Instance().WriteLine("GE_EXC [GCUpdate] the server's default release " +
                                   std::to_string(default_release) +
                                   " is below this device's release floor " +
                                   std::to_string(floor) + "; going on with the release it has");
        UseStoredRelease();
        return;
      }
      GCIO::Instance().WriteLine("[GCUpdate] development build: following the default release " +
                                 std::to_string(default_release) + " below the release floor " +
                                 std::to_string(floor));
    }
    Step3_ClientUpdate();
  });
}

// --- Step 3: update head and table ---

void GCUpdate::Step3_ClientUpdate() {
  Step([this] {
    SetState(State::Head);
    SendJoinStep(30);
    // A fresh start: no failed attempts to carry over and no reason to report.
    FetchHead(0, "");
  });
}

void GCUpdate::FetchHead(int32_t failed_attempts, const std::string& why) {
  SetState(State::Head);
  // Kept in a member so that the callback can read how many attempts failed. A refetch makes a new
  // request, and the count handed to it below carries the earlier failures on instead of starting
  // from zero.
  head_request_ = GCHttpGroup::Instance().HttpAccess(
      client_update_host_port,
      BUILD_ROOT + game_logic + "/" + std::to_string(release_number) + "/client_update_info_head.bin",
      "");
  head_request_->TryForever();
  head_request_->ContinueAfterFailedAttempts(failed_attempts, why);
  head_request_->SetNeedGZipDecompress(true);
  head_request_->SetAfterResponse(ByteCallback::Bind(this, &GCUpdate::OnDownloadClientUpdateInfoHead));
}

void GCUpdate::OnDownloadClientUpdateInfoHead(const std::shared_ptr<GCByteArray>& bytes) {
  Step([&] {
    // Read before the request is dropped. The refused answer counts as one more failure: a request
    // that got through after 2 failed attempts and is then refused passes on 3.
    const int32_t failed = (head_request_ ? head_request_->FailedAttempts() : 0) + 1;
    head_request_.reset();
    if (!bytes) {
      // Its fetch or its inflating failed (logged there).
      GCIO::Instance().WriteLine("GE_EXC [GCUpdate] update head refused: it could not be read; "
                                 "fetching it again");
      FetchHead(failed, "the update head could not be read");
      return;
    }
    auto head = std::make_shared<GCTabTable>(Storage(bytes));
    // The signature check comes before any other use of the head, because expiry, release number
    // and build id mean something only once they are known to be signed.
    update_signature::Check check = update_signature::CheckUpdateHead(*head, PublicKey());
    // Fetching again cannot cure a missing or unusable key in the build, so this case stops rather
    // than retries.
    if (check.verdict == update_signature::Verdict::NoKey ||
        check.verdict == update_signature::Verdict::BadKey) {
      // Without a usable key nothing can be verified, the stored release included.
      Refuse("update head", check.reason);
      return;
    }
    if (!check.ok()) {
      // A proxy may have served a broken copy once: fetched again, with the back-off.
      GCIO::Instance().WriteLine("GE_EXC [GCUpdate] update head refused: " + check.reason +
                                 "; fetching it again");
      FetchHead(failed, check.reason);
      return;
    }
    const update_signature::HeadFacts& facts = check.facts;
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    // Compared with the device's own clock; a head is still accepted in the very second it
    // expires.
    if (now > facts.expires) {
      RefuseHead("it expired at " + std::to_string(facts.expires) + ", the time is now " +
                 std::to_string(now) + " (seconds since 1970 UTC)");
      return;
    }
    // A correctly signed head of another release must not stand in for the one requested, so the
    // signed number is compared with the number in the URL.
    if (facts.release_number != release_number) {
      RefuseHead("it is for release " + std::to_string(facts.release_number) +
                 ", the client asked for release " + std::to_string(release_number));
      return;
    }
    const int32_t floor = ReadReleaseFloor();
    if (facts.release_number < floor && !FollowsDefaultRelease()) {
      RefuseHead("rollback from release floor " + std::to_string(floor) + " to release " +
                 std::to_string(facts.release_number));
      return;
    }
    // Set only after every check on the head has passed: the table callback and AcceptRelease rely
    // on these two members without checking the head again.
    update_head_ = head;
    head_facts_ = facts;

    const std::string table_path = GCIO::Instance().GetExistFolderFilePath(TABLE_FILE);
    // On a first launch this creates an empty file, which parses to a table without rows. Its
    // build id reads as "", differs from a head that names one, and so leads to FetchTable.
    const std::string stored_text = ReadWholeFile(table_path, true);
    const std::string script_path = GCPython::Instance().GetExistPythonPackageFilePath(SCRIPT_FILE);
    auto stored = TableOf(stored_text);
    // A matching build id merely makes the stored copy worth checking; the bytes themselves are
    // still compared with the head below.
    if (facts.build_id != stored->GetHeadString("build_id", 1) || !FileExists(script_path)) {
      FetchTable(0, "");
      return;
    }
    update_signature::Check table_check = update_signature::CheckTableAgainstHead(
        reinterpret_cast<const uint8_t*>(stored_text.data()), stored_text.size(), facts);
    if (!table_check.ok()) {
      // Changed on the device, or a table of the same build id re-released: nothing of it
      // runs, and the table the head names is fetched.
      GCIO::Instance().WriteLine("GE_EXC [GCUpdate] stored update table refused: " +
                                 table_check.reason + "; fetching the update table again");
      FetchTable(0, "");
      return;
    }
    // The script that will run must be the one the verified table carries.
    if (!SameBytes(ReadWholeFile(script_path, false), *stored->GetTail())) {
      GCIO::Instance().WriteLine("[GCUpdate] " + SCRIPT_FILE +
                                 " is not the stored update table's script; fetching the update table again");
      FetchTable(0, "");
      return;
    }
    // Table and script are already on the device and match, so this writes the new head and, where
    // needed, the floor, and no download takes place.
    AcceptRelease();
    Step4_ClientDownload(stored);
  });
}

// Needs head_facts_ from an accepted head, since the answer is checked against it. The failure
// count and reason are carried over as in FetchHead; the calls from the head callback start at 0
// because the table has not failed yet.
void GCUpdate::FetchTable(int32_t failed_attempts, const std::string& why) {
  SetState(State::Table);
  table_request_ = GCHttpGroup::Instance().HttpAccess(
      client_update_host_port,
      BUILD_ROOT + game_logic + "/" + std::to_string(release_number) + "/client_update_info_table.bin",
      "");
  table_request_->TryForever();
  table_request_->ContinueAfterFailedAttempts(failed_attempts, why);
  table_request_->SetNeedGZipDecompress(true);
  table_request_->SetAfterResponse(ByteCallback::Bind(this, &GCUpdate::OnDownloadClientUpdateInfoTable));
}

// For refusals that neither another fetch nor the stored release can get past: logs the reason and
// stops.
void GCUpdate::Refuse(const std::string& what, const std::string& reason) {
  GCIO::Instance().WriteLine("GE_EXC [GCUpdate] " + what + " refused: " + reason);
  SetState(State::Stopped);
}

// For a head that is properly signed but expired, for another release or too old. Fetching it
// again is not tried; the release on the device is used if it still verifies.
void GCUpdate::RefuseHead(const std::string& reason) {
  GCIO::Instance().WriteLine("GE_EXC [GCUpdate] update head refused: " + reason);
  UseStoredRelease();
}

void GCUpdate::OnDownloadClientUpdateInfoTable(const std::shared_ptr<GCByteArray>& bytes) {
  Step([&] {
    const int32_t failed = (table_request_ ? table_request_->FailedAttempts() : 0) + 1;
    table_request_.reset();
    if (!bytes) {
      GCIO::Instance().WriteLine("GE_EXC [GCUpdate] update table refused: it could not be read; "
                                 "fetching it again");
      FetchTable(failed, "the update table could not be read");
      return;
    }
    std::shared_ptr<GCBytes> raw = Storage(bytes);
    // The downloaded bytes are checked before they are parsed, so the parser sees only content the
    // head vouches for.
    update_signature::Check check =
        update_signature::CheckTableAgainstHead(raw->data(), raw->size(), head_facts_);
    if (!check.ok()) {
      GCIO::Instance().WriteLine("GE_EXC [GCUpdate] update table refused: " + check.reason +
                                 "; fetching it again");
      FetchTable(failed, check.reason);
      return;
    }
    // Shares raw's storage, so GetBytes below writes exactly the bytes that were checked. If
    // parsing fails the table has no rows, its release reads as "", and the comparison that
    // follows refuses it.
    auto table = std::make_shared<GCTabTable>(raw);
    // The hash ties the table to the head; its own rows must say the same, or the release
    // tool signed a mix.
    const std::string table_release = table->GetHeadString("release_number", 1);
    if (table_release != std::to_string(head_facts_.release_number) ||
        table->GetHeadString("build_id", 1) != head_facts_.build_id) {
      GCIO::Instance().WriteLine("GE_EXC [GCUpdate] update table refused: it names release \"" +
                                 table_release + "\" and build \"" +
                                 table->GetHeadString("build_id", 1) + "\", its head release " +
                                 std::to_string(head_facts_.release_number) + " and build \"" +
                                 head_facts_.build_id + "\"");
      // Another fetch is pointless here: bytes that match the same head would carry the same rows.
      UseStoredRelease();
      return;
    }
    // Script first, then table, then the head in AcceptRelease. If the run breaks off after the
    // script, the next launch finds that it differs from the stored table's tail, or that the
    // build id is old, and fetches the table again.
    ReplaceFile(GCPython::Instance().GetExistPythonPackageFilePath(SCRIPT_FILE), *table->GetTail());
    ReplaceFile(GCIO::Instance().GetExistFolderFilePath(TABLE_FILE), *table->GetBytes());
    AcceptRelease();
    Step4_ClientDownload(table);
  });
}

// Makes the checked release the device's current one. Both callers have the matching table and
// script on disk by then, and update_head_ and head_facts_ filled. A failed write raises, so the
// floor is not raised for a head that could not be stored.
void GCUpdate::AcceptRelease() {
  // The head goes last: a stored head always verifies the stored table it was stored with,
  // or (after a crash between the writes) nothing, never a table it did not name.
  ReplaceFile(GCIO::Instance().GetExistFolderFilePath(HEAD_FILE), *update_head_->GetBytes());
  release_number = head_facts_.release_number;
  // The floor moves upwards only: accepting 130 over a floor of 125 writes 130, while a developer
  // device accepting 120 leaves it at 125.
  if (head_facts_.release_number > ReadReleaseFloor()) WriteReleaseFloor(head_facts_.release_number);
}

// Fallback when the server's offer cannot be used. It repeats the chain of trust from disk,
// without the network: head against the public key, table against the head, script against the
// table. A break anywhere stops the update with the reason in the log; success goes directly to
// step 4 and rewrites neither the head nor the floor.
void GCUpdate::UseStoredRelease() {
  GCIO& io = GCIO::Instance();
  std::string head_text, table_text, script;
  const std::string head_path = io.GetExistFolderFilePath(HEAD_FILE);
  const std::string table_path = io.GetExistFolderFilePath(TABLE_FILE);
  const std::string script_path = GCPython::Instance().GetExistPythonPackageFilePath(SCRIPT_FILE);
  std::string why;
  // The three files prove each other, so one missing file makes the other two useless.
  if (!FileExists(head_path) || !FileExists(table_path) || !FileExists(script_path)) {
    why = "no release is stored";
  } else {
    head_text = ReadWholeFile(head_path, false);
    table_text = ReadWholeFile(table_path, false);
    script = ReadWholeFile(script_path, false);
    auto head = TableOf(head_text);
    // Expiry does not apply here: it keeps a server from freezing a device on an old
    // release, and this is the release the device already runs.
    update_signature::Check check = update_signature::CheckUpdateHead(*head, PublicKey());
    // The table is looked at only if the head verified; check then holds the outcome of whichever
    // test came last, and its reason is the one logged.
    if (check.ok())
      check = update_signature::CheckTableAgainstHead(
          reinterpret_cast<const uint8_t*>(table_text.data()), table_text.size(), check.facts);
    auto table = TableOf(table_text);
    if (!check.ok()) {
      why = "the stored release does not verify: " + check.reason;
    } else if (!SameBytes(script, *table->GetTail())) {
      why = "the stored " + SCRIPT_FILE + " is not the stored table's script";
    } else {
      update_head_ = head;
      head_facts_ = check.facts;
      release_number = check.facts.release_number;
      io.WriteLine("[GCUpdate] going on with the stored release " + std::to_string(release_number) +
                   ", build " + check.facts.build_id);
      Step4_ClientDownload(table);
      return;
    }
  }
  io.WriteLine("GE_EXC [GCUpdate] nothing verified to go on with (" + why + "); the update stops");
  SetState(State::Stopped);
}

// Answers 0 when no floor was ever written, so a first launch is not held back.
int32_t GCUpdate::ReadReleaseFloor() const {
  try {
    const std::string path = GCIO::Instance().GetExistFolderFilePath(RELEASE_FLOOR_FILE);
    if (!FileExists(path)) return 0;
    return ParseReleaseNumber(ReadWholeFile(path, false), RELEASE_FLOOR_FILE);
  } catch (...) {
    // A floor that cannot be read binds nothing until the next accepted release rewrites it.
    GCIO::Instance().WriteLine(CurrentFailureText());
    return 0;
  }
}

// Stored as plain decimal text, the form ParseReleaseNumber reads back: 125 becomes the three
// bytes "125".
void GCUpdate::WriteReleaseFloor(int32_t release) {
  const std::string text = std::to_string(release);
  ReplaceFile(GCIO::Instance().GetExistFolderFilePath(RELEASE_FLOOR_FILE),
              GCBytes(text.begin(), text.end()));
}

// --- Step 4: hand-over ---

void GCUpdate::Step4_ClientDownload(const std::shared_ptr<GCTabTable>& table) {
  Step([&] {
    SendJoinStep(40);
    // Set before Python is called, because GetClientUpdateHeadString answers from this table.
    client_update_table = table;
    const std::string op = table->GetHeadString("game_operator", 1);
    // A table without this row, or with an empty value, keeps the operator found in step 1; the
    // logic name below works the same way.
    if (!op.empty()) game_operator = op;
    const std::string logic = table->GetHeadString("game_logic", 1);
    if (!logic.empty()) game_logic = logic;
    SetState(State::Running);
    GCPython& python = GCPython::Instance();
    // The module's start function runs before its tick function is looked up and put on the frame
    // list, so the tick cannot come first.
    python.CallPythonModuleFunction(DOWNLOAD_MODULE, DOWNLOAD_CALL, nullptr, GCPython::NO_INT_ARG);
    drive_python_function_index = python.HoldPythonModuleFunction(DOWNLOAD_MODULE, DOWNLOAD_TICK);
    // Adding the callback twice would run Update twice a frame; the flag also tells the destructor
    // there is something to remove. The + keeps the callbacks others have registered.
    if (!on_frame_list_) {
      on_frame_list_ = true;
      GCTime& time = GCTime::Instance();
      time.SetUpdateCallback(time.UpdateCallback() +
                             GCDelegate::EmptyDelegate::Bind(this, &GCUpdate::Update));
    }
  });
}

// Called once a frame, but passes the call on to Python only when at least TICK_MS has gone by.
// The next interval is counted from the actual call, so after a long frame there is one tick, not
// a burst to catch up.
void GCUpdate::Update() {
  const int32_t now = GCTime::Instance().ClientUpMillisecond();
  if (now - last_call_python_client_time < TICK_MS) return;
  last_call_python_client_time = now;
  GCPython::Instance().CallHoldPythonFunction(drive_python_function_index);
}

// --- Join steps, device id, public address, getters ---

void GCUpdate::SendJoinStep(int32_t join_step) {
  GCHiddenRule& rule = GCHiddenRule::Instance();
  // The step is stored before it is sent and the store accepts only higher numbers, so 20, 30 and
  // 40 each go out once and later launches stay silent. A failure to store raises and stops the
  // step that called.
  if (!rule.SetJoinStep(join_step)) return;
  const std::string host_key = "interface_host_port", uri_key = "join_step_uri";
  const std::string host_port = rule.GetStringDefineInResource(host_key);
  const std::string uri = rule.GetStringDefineInResource(uri_key);
  // The lookup returns the key itself when nothing defines it; a build without both settings sends
  // no report.
  if (host_port == host_key || uri == uri_key) return;
  // No response callback is set: the update does not wait for the answer or depend on it.
  GCHttpGroup::Instance().HttpAccess(
      host_port, uri, "device_id=" + UUID() + "&join_step=" + std::to_string(join_step));
}

// Works the id out on the first call and then returns the kept copy. Development builds and
// developer devices use the keychain value, storing the device identifier there when it is still
// empty; players get the device identifier directly.
const std::string& GCUpdate::UUID() {
  engine::Application& app = engine::Application::Instance();
  GCHiddenRule& rule = GCHiddenRule::Instance();
  if (!uuid && (rule.IsDevelop() || rule.IsDeveloper())) {
    // Kept in the keychain, so that a developer's device keeps its machine-info row across
    // reinstalls.
    if (const std::shared_ptr<OSImpl>& os = OSWrapper::Instance().os_impl) {
      std::string id = os->GetValueFromKeyChain(OSWrapper::SERVICE, OSWrapper::KEY_UUID);
      if (id.empty()) {
        id = app.DeviceUniqueIdentifier();
        os->SetValueToKeyChain(OSWrapper::SERVICE, OSWrapper::KEY_UUID, id);
      }
      uuid = id;
    }
  }
  // Reached by players, and by developers when there is no operating-system implementation to ask.
  if (!uuid) uuid = app.DeviceUniqueIdentifier();
  return *uuid;
}

std::string GCUpdate::GetIOToolName() const {
  // Until a machine row or the second server attempt changes machine_name, the log name is the
  // device name and process id, such as "phone.4321", which tells two runs on one device apart.
  if (machine_name != "unknown") return machine_name;
  return engine::Application::Instance().device_name + "." + std::to_string(::getpid());
}

void GCUpdate::InitClientPublicIP(const std::string& host_port, const std::string& uri) {
  auto request = GCHttpGroup::Instance().HttpAccess(host_port, uri, "");
  request->SetAfterResponse(ByteCallback::Bind(this, &GCUpdate::OnClientPublicIPResponse));
}

// Takes the answer only if it has the outline of a dotted address; otherwise client_public_ip
// keeps its former value.
void GCUpdate::OnClientPublicIPResponse(const std::shared_ptr<GCByteArray>& bytes) {
  if (!bytes) return;
  const std::string text = Text(bytes);
  if (TextLength(text) > kPublicIPMaxChars) return;
  // Starts at 1 because n dots separate n + 1 parts: "a.b.c.d" has three dots and gives 4.
  size_t parts = 1;
  for (char c : text) parts += c == '.';
  if (parts == 4) client_public_ip = text;
}

std::string GCUpdate::GetClientUpdateHeadString(const std::string& key, int32_t index) const {
  // Before step 4 there is no table yet, and the answer is "", the same as for a missing row.
  return client_update_table ? client_update_table->GetHeadString(key, index) : "";
}
