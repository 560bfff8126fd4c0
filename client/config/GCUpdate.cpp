#include "client/config/GCUpdate.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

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
constexpr size_t kMachineRowFields = 9;
constexpr size_t kPublicIPMaxChars = 15;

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
    if ((c & 0xC0) == 0x80) continue;
    n += c >= 0xF0 ? 2 : 1;
  }
  return n;
}

update_signature::Check CheckTable(const GCBytes& table, const GCTabTable* head) {
  const std::string key = update_signature::PUBLIC_KEY_KEY;
  std::string public_key = GCHiddenRule::Instance().GetStringDefineInResource(key);
  if (public_key == key) public_key.clear();
  const std::string signature =
      head ? head->GetHeadString(update_signature::SIGNATURE_ROW, 1) : std::string();
  return update_signature::CheckUpdateTable(table.data(), table.size(), signature, public_key);
}

}  // namespace

GCUpdate& GCUpdate::Instance() {
  static GCUpdate* instance = [] {
    GCUpdate* update = new GCUpdate();
    // The remote log channel names this device and its release as the update found them.
    GCIO::Instance().SetIOToolNameSource([update] { return update->GetIOToolName(); });
    GCIO::Instance().SetReleaseNumberSource([update] { return update->release_number; });
    return update;
  }();
  return *instance;
}

GCUpdate::~GCUpdate() {
  if (!on_frame_list_) return;
  GCTime& time = GCTime::Instance();
  time.SetUpdateCallback(time.UpdateCallback() -
                         GCDelegate::EmptyDelegate::Bind(this, &GCUpdate::Update));
}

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
    if (!rule.IsDeveloper() && !rule.IsDevelop()) {
      TakeBuildSettings();
      Step2_DetermineDefaultReleaseNumber();
      return;
    }
    SetState(State::MachineInfo);
    FetchMachineInfo(rule.GetLinuxMachineInfoHostPort(), rule.GetLinuxMachineInfoURL());
  });
}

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
    if (r.size() < kMachineRowFields)
      throw GCError("[GCUpdate] machine-info row " + r[0] + " has " + std::to_string(r.size()) +
                    " fields, fewer than " + std::to_string(kMachineRowFields));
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
    try {
      const std::string path = GCIO::Instance().GetExistFolderFilePath(LAST_RELEASE_FILE);
      if (FileExists(path)) last = ParseReleaseNumber(ReadWholeFile(path, false), LAST_RELEASE_FILE);
    } catch (...) {
      GCIO::Instance().WriteLine(CurrentFailureText());
      last = 0;
    }
    GCHiddenRule& rule = GCHiddenRule::Instance();
    // A device never goes back to an older release, unless it is a developer's.
    release_number = (rule.IsDevelop() || rule.IsDeveloper()) ? default_release
                                                               : std::max(default_release, last);
    GCIO::Instance().WriteFileLine("发布号：" + std::to_string(default_release) + "|" +
                                   std::to_string(last) + "|" + std::to_string(release_number));
    Step3_ClientUpdate();
  });
}

// --- Step 3: update head and table ---

void GCUpdate::Step3_ClientUpdate() {
  Step([this] {
    SetState(State::Head);
    SendJoinStep(30);
    auto request = GCHttpGroup::Instance().HttpAccess(
        client_update_host_port,
        BUILD_ROOT + game_logic + "/" + std::to_string(release_number) + "/client_update_info_head.bin",
        "");
    request->TryForever();
    request->SetNeedGZipDecompress(true);
    request->SetAfterResponse(ByteCallback::Bind(this, &GCUpdate::OnDownloadClientUpdateInfoHead));
  });
}

void GCUpdate::OnDownloadClientUpdateInfoHead(const std::shared_ptr<GCByteArray>& bytes) {
  Step([&] {
    update_head_ = std::make_shared<GCTabTable>(Storage(bytes));
    const std::string table_path = GCIO::Instance().GetExistFolderFilePath(TABLE_FILE);
    std::string stored_text = ReadWholeFile(table_path, true);
    auto stored = std::make_shared<GCTabTable>(
        std::make_shared<GCBytes>(stored_text.begin(), stored_text.end()));
    const std::string script_path = GCPython::Instance().GetExistPythonPackageFilePath(SCRIPT_FILE);
    if (update_head_->GetHeadString("build_id", 1) != stored->GetHeadString("build_id", 1) ||
        !FileExists(script_path)) {
      FetchTable();
      return;
    }
    update_signature::Check check = CheckTable(*stored->GetBytes(), update_head_.get());
    if (check.verdict == update_signature::Verdict::Mismatch) {
      // A stored table that no longer matches (changed on the device, or a head re-signed for
      // a table of the same build id): nothing of it runs, and the signed table is fetched.
      GCIO::Instance().WriteLine("GE_EXC [GCUpdate] stored update table refused: " +
                                 check.reason + "; fetching the update table again");
      FetchTable();
      return;
    }
    if (!check.ok()) {
      Refuse("stored update table", check.reason);
      return;
    }
    // The script that will run must be the one the verified table carries.
    const std::string script = ReadWholeFile(script_path, false);
    const GCBytes& tail = *stored->GetTail();
    if (script.size() != tail.size() || std::memcmp(script.data(), tail.data(), tail.size()) != 0) {
      GCIO::Instance().WriteLine("[GCUpdate] " + SCRIPT_FILE +
                                 " is not the stored update table's script; fetching the update table again");
      FetchTable();
      return;
    }
    Step4_ClientDownload(stored);
  });
}

void GCUpdate::FetchTable() {
  SetState(State::Table);
  auto request = GCHttpGroup::Instance().HttpAccess(
      client_update_host_port,
      BUILD_ROOT + game_logic + "/" + std::to_string(release_number) + "/client_update_info_table.bin",
      "");
  request->TryForever();
  request->SetNeedGZipDecompress(true);
  request->SetAfterResponse(ByteCallback::Bind(this, &GCUpdate::OnDownloadClientUpdateInfoTable));
}

void GCUpdate::Refuse(const std::string& what, const std::string& reason) {
  GCIO::Instance().WriteLine("GE_EXC [GCUpdate] " + what + " refused: " + reason);
  SetState(State::Stopped);
}

void GCUpdate::OnDownloadClientUpdateInfoTable(const std::shared_ptr<GCByteArray>& bytes) {
  Step([&] {
    std::shared_ptr<GCBytes> raw = Storage(bytes);
    update_signature::Check check = CheckTable(*raw, update_head_.get());
    if (!check.ok()) {
      Refuse("update table", check.reason);
      return;
    }
    auto table = std::make_shared<GCTabTable>(raw);
    ReplaceFile(GCPython::Instance().GetExistPythonPackageFilePath(SCRIPT_FILE), *table->GetTail());
    ReplaceFile(GCIO::Instance().GetExistFolderFilePath(TABLE_FILE), *table->GetBytes());
    Step4_ClientDownload(table);
  });
}

// --- Step 4: hand-over ---

void GCUpdate::Step4_ClientDownload(const std::shared_ptr<GCTabTable>& table) {
  Step([&] {
    SendJoinStep(40);
    client_update_table = table;
    const std::string op = table->GetHeadString("game_operator", 1);
    if (!op.empty()) game_operator = op;
    const std::string logic = table->GetHeadString("game_logic", 1);
    if (!logic.empty()) game_logic = logic;
    SetState(State::Running);
    GCPython& python = GCPython::Instance();
    python.CallPythonModuleFunction(DOWNLOAD_MODULE, DOWNLOAD_CALL, nullptr, GCPython::NO_INT_ARG);
    drive_python_function_index = python.HoldPythonModuleFunction(DOWNLOAD_MODULE, DOWNLOAD_TICK);
    if (!on_frame_list_) {
      on_frame_list_ = true;
      GCTime& time = GCTime::Instance();
      time.SetUpdateCallback(time.UpdateCallback() +
                             GCDelegate::EmptyDelegate::Bind(this, &GCUpdate::Update));
    }
  });
}

void GCUpdate::Update() {
  const int32_t now = GCTime::Instance().ClientUpMillisecond();
  if (now - last_call_python_client_time < TICK_MS) return;
  last_call_python_client_time = now;
  GCPython::Instance().CallHoldPythonFunction(drive_python_function_index);
}

// --- Join steps, device id, public address, getters ---

void GCUpdate::SendJoinStep(int32_t join_step) {
  GCHiddenRule& rule = GCHiddenRule::Instance();
  if (!rule.SetJoinStep(join_step)) return;
  const std::string host_key = "interface_host_port", uri_key = "join_step_uri";
  const std::string host_port = rule.GetStringDefineInResource(host_key);
  const std::string uri = rule.GetStringDefineInResource(uri_key);
  if (host_port == host_key || uri == uri_key) return;
  GCHttpGroup::Instance().HttpAccess(
      host_port, uri, "device_id=" + UUID() + "&join_step=" + std::to_string(join_step));
}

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
  if (!uuid) uuid = app.DeviceUniqueIdentifier();
  return *uuid;
}

std::string GCUpdate::GetIOToolName() const {
  if (machine_name != "unknown") return machine_name;
  return engine::Application::Instance().device_name + "." + std::to_string(::getpid());
}

void GCUpdate::InitClientPublicIP(const std::string& host_port, const std::string& uri) {
  auto request = GCHttpGroup::Instance().HttpAccess(host_port, uri, "");
  request->SetAfterResponse(ByteCallback::Bind(this, &GCUpdate::OnClientPublicIPResponse));
}

void GCUpdate::OnClientPublicIPResponse(const std::shared_ptr<GCByteArray>& bytes) {
  if (!bytes) return;
  const std::string text = Text(bytes);
  if (TextLength(text) > kPublicIPMaxChars) return;
  size_t parts = 1;
  for (char c : text) parts += c == '.';
  if (parts == 4) client_public_ip = text;
}

std::string GCUpdate::GetClientUpdateHeadString(const std::string& key, int32_t index) const {
  return client_update_table ? client_update_table->GetHeadString(key, index) : "";
}
