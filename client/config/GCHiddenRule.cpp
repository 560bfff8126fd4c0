/*
 * Reads the build's settings from packaged text, keeps two small per-device states in files, and
 * runs the boot panel. The constructor loads the settings, and creating the shared instance also
 * hands its lookups to the logging and network code, which then call back into it. Later queries
 * search the loaded lines, while the packaged file list and the device files are read on first
 * need and cached. Panel texts work only between a successful Init and DestroyLauguageComponent;
 * outside that span they are ignored.
 */
#include "client/config/GCHiddenRule.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <sys/stat.h>

#include "client/config/GCHelp.h"
#include "client/config/OSWrapper.h"
#include "client/core/Failure.h"
#include "client/core/FileContent.h"
#include "client/core/GCIO.h"
#include "client/core/TextNumber.h"
#include "client/net/NetBuildRules.h"
#include "platform/engine/Resources.h"
#include "platform/ui/GRoot.h"
#include "platform/ui/GWidgets.h"
#include "platform/ui/UIPackage.h"

namespace {

// The file's presence is the whole state; its content is empty.
constexpr const char* kDeveloperFileName = "developer";
// The boot panel: a package among the built-in resources, known by the name it carries.
constexpr const char* kBootPackagePath = "UI/language_com";
constexpr const char* kBootPackageName = "language_com";
constexpr const char* kBootComponent = "select_language";
constexpr int kDesignWidth = 1334;
constexpr int kDesignHeight = 750;
constexpr const char* kJoinStepFileName = "join_step";

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  // The text after the last line break is kept as well, so "a\nb\n" gives a, b and an empty
  // string, and an empty text gives one empty line.
  for (size_t lf; (lf = text.find('\n', start)) != std::string::npos; start = lf + 1)
    lines.push_back(text.substr(start, lf - start));
  lines.push_back(text.substr(start));
  return lines;
}

[[noreturn]] void ThrowFileError(const std::string& what, const std::string& path, int err) {
  throw GCError(what + " " + path + ": " + std::strerror(err));
}

// Kept files are replaced whole (see FileContent.h); a failure becomes GCError.
void ReplaceFile(const std::string& path, const std::string& content) {
  // ReplaceFileContent reports failure as a non-empty text, which is turned into an exception
  // here.
  std::string failure = ReplaceFileContent(path, content);
  if (!failure.empty()) throw GCError(failure);
}

// The whole file, created empty when it is missing (an existing file is left as it is).
std::string ReadOrCreateFile(const std::string& path) {
  std::string content;
  std::string failure = ReadFileContent(path, true, &content);
  if (!failure.empty()) throw GCError(failure);
  return content;
}

// True for a folder too; a path that cannot be examined counts as missing.
bool FileExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

// The hooks capture the new object instead of calling Instance(), which would re-enter the
// static's initialisation if one ran before it finished. The object is never deleted, so the
// captured pointer stays valid.
GCHiddenRule& GCHiddenRule::Instance() {
  static GCHiddenRule* instance = [] {
    GCHiddenRule* rule = new GCHiddenRule();
    GCIO::Instance().SetDevelopBuildCheck([rule] { return rule->IsDevelop(); });
    NetBuildRules& net = NetBuildRules::Instance();
    net.has_resource = [rule](const std::string& name) { return rule->HasResource(name); };
    net.set_net_text = [rule](const std::string& text) { rule->SetNetText(text); };
    net.add_soft_download = [](const std::string& file_path, const std::string& name) {
      GCHelp::Instance().AddSoftDownload(file_path, name);
    };
    return rule;
  }();
  return *instance;
}

// The lines must be loaded before the two settings are looked up. A lookup that fails returns the
// key itself, which is turned into "" so that a missing setting is not taken for a host and port.
GCHiddenRule::GCHiddenRule() {
  ReadDefineInResource();
  auto setting = [this](const std::string& key) {
    std::string value = GetStringDefineInResource(key);
    return value == key ? std::string() : value;
  };
  windows_machine_info_host_port = setting(WINDOWS_MACHINE_INFO_KEY);
  linux_machine_info_host_port = setting(LINUX_MACHINE_INFO_KEY);
}

void GCHiddenRule::ReadDefineInResource() {
  // A filled host and port means the text was already read; while it is empty, another call tries
  // again.
  if (!client_update_host_port_define_in_resources.empty()) return;
  game_package_define_in_resource.clear();
  game_operator_define_in_resource.clear();
  game_logic_define_in_resource.clear();
  client_update_host_port_define_in_resources.clear();
  if (std::optional<std::string> text = engine::Resources::LoadText("client_update_info")) {
    define_in_resource = SplitLines(*text);
    for (std::string& line : define_in_resource)
      if (!line.empty() && line.back() == '\r') line.pop_back();
    define_in_resource_loaded_ = true;
    // The first four lines are taken by position. With three or fewer, the four values stay empty,
    // but the lines can still be searched by key.
    if (define_in_resource.size() > 3) {
      game_package_define_in_resource = define_in_resource[0];
      game_operator_define_in_resource = define_in_resource[1];
      game_logic_define_in_resource = define_in_resource[2];
      client_update_host_port_define_in_resources = define_in_resource[3];
    }
  }
  GCIO::Instance().WriteFileLine("资源中的信息<" + game_package_define_in_resource + "|" +
                                 game_operator_define_in_resource + "|" +
                                 game_logic_define_in_resource + "|" +
                                 client_update_host_port_define_in_resources + ">");
}

// Finds the first line that starts with the key and drops one space after it: for key "port", the
// line "port 80" gives "80". When nothing matches, the key comes back, and callers compare against
// it to detect that.
std::string GCHiddenRule::GetStringDefineInResource(const std::string& key) const {
  if (!define_in_resource_loaded_) return key;
  for (const std::string& line : define_in_resource) {
    if (line.size() < key.size() || line.compare(0, key.size(), key) != 0) continue;
    size_t value_at = key.size();
    if (value_at < line.size() && line[value_at] == ' ') ++value_at;
    return line.substr(value_at);
  }
  return key;
}

bool GCHiddenRule::HasResource(const std::string& resource_name) {
  if (!resource_set_loaded_) {
    // Set before loading, so a missing list is not looked for again; HasResource then answers
    // false for any name not already in the set.
    resource_set_loaded_ = true;
    if (std::optional<std::string> text = engine::Resources::LoadText("client_resource_info"))
      for (std::string& name : SplitLines(*text)) resource_set.insert(std::move(name));
  }
  return resource_set.count(resource_name) != 0;
}

std::string GCHiddenRule::GetPackTime() const {
  return engine::Resources::LoadText("pack").value_or("");
}

// developer_flag holds 0 for unknown, 1 for yes and 2 for no, so the file is looked up only while
// it is 0.
bool GCHiddenRule::IsDeveloper() {
  if (developer_flag == 0)
    developer_flag = FileExists(GCIO::Instance().GetExistFolderFilePath(kDeveloperFileName)) ? 1 : 2;
  return developer_flag == 1;
}

void GCHiddenRule::SetDeveloper(bool b) {
  try {
    if (b == IsDeveloper()) return;
    // Cleared before the file is touched. If the write or delete fails, the next IsDeveloper looks
    // at the disk instead of trusting an old answer.
    developer_flag = 0;
    std::string path = GCIO::Instance().GetExistFolderFilePath(kDeveloperFileName);
    if (b)
      ReplaceFile(path, "");
    else if (std::remove(path.c_str()) != 0 && errno != ENOENT)
      ThrowFileError("cannot delete", path, errno);
  } catch (...) {
    // Ignored on purpose: the cache is clear, so the next IsDeveloper reads the file as it is.
  }
}

// 0 means both "not read yet" and "no step", so an empty, unreadable as a number or "0" file is
// read again at each call. The read creates a missing file, and a file error is thrown to the
// caller.
int32_t GCHiddenRule::GetJoinStep() {
  if (join_step != 0) return join_step;
  std::string text = ReadOrCreateFile(GCIO::Instance().GetExistFolderFilePath(kJoinStepFileName));
  if (!text.empty()) join_step = ParseInt32(text).value_or(0);
  return join_step;
}

// The step only rises: with 3 stored, 3 or 2 returns false, while 5 is written and returns true.
// The cache changes after the file, so a failed write throws and leaves the old step in force.
bool GCHiddenRule::SetJoinStep(int32_t step) {
  if (GetJoinStep() >= step) return false;
  ReplaceFile(GCIO::Instance().GetExistFolderFilePath(kJoinStepFileName), std::to_string(step));
  join_step = step;
  return true;
}

void GCHiddenRule::Init() {
  try {
    ui::GRoot& root = ui::GRoot::inst();
    // Set before the panel is made, so that MakeFullScreen below works with the scaled root.
    root.SetContentScaleFactor(kDesignWidth, kDesignHeight);
    language_package = ui::UIPackage::AddPackage(kBootPackagePath);
    auto obj = ui::UIPackage::CreateObject(kBootPackageName, kBootComponent);
    // Null both when the component is missing and when it is of another type. language_panel is
    // assigned only after this check, so after such a failure the text setters do nothing.
    auto panel = std::dynamic_pointer_cast<ui::GComponent>(obj);
    if (!panel)
      throw GCError(std::string("[GCHiddenRule::Init] no UI component \"") + kBootComponent +
                    "\" in package \"" + kBootPackagePath + "\"");
    language_panel = panel;
    language_panel->MakeFullScreen();
    root.AddChild(language_panel);
  } catch (...) {
    GCIO::Instance().WriteLine(CurrentFailureText());
  }
}

void GCHiddenRule::SetDebugText(const std::string& text) {
  GCGuard([&] {
    if (!language_panel) return;
    SetPanelText("debug_text", text, "GE_EXC SetDebugTextError");
  });
}

void GCHiddenRule::SetNetText(const std::string& text) {
  GCGuard([&] {
    if (!language_panel) return;
    // GetNetText can throw; the guard then catches it and the panel keeps its old text.
    SetPanelText("net_text", GetNetText(text), "GE_EXC SetNetTextError");
  });
}

std::string GCHiddenRule::GetNetText(const std::string& text) const {
  if (text.empty()) return "";
  const std::shared_ptr<OSImpl>& os = OSWrapper::Instance().os_impl;
  if (!os) throw GCError("the operating-system service is not started");
  const std::string language = os->GetCurrentLanguage();
  const std::string country = os->GetCurrentCountry();
  // Tries the most specific key first. For text "busy", language "en" and country "US" the order
  // is "busyenUS", "busyen", then "busy", and if none is found the text itself is shown.
  for (const std::string& key : {text + language + country, text + language}) {
    std::string value = GetStringDefineInResource(key);
    if (value != key) return value;
  }
  return GetStringDefineInResource(text);
}

// Callers must have checked language_panel. A child that is missing or is not a text field only
// logs error_line.
void GCHiddenRule::SetPanelText(const std::string& child, const std::string& text,
                                const std::string& error_line) {
  auto field = std::dynamic_pointer_cast<ui::GTextField>(language_panel->GetChild(child));
  if (!field) {
    GCIO::Instance().WriteLine(error_line);
    return;
  }
  field->SetText(text);
}

void GCHiddenRule::DestroyLauguageComponent() {
  GCGuard([this] {
    if (!language_panel) return;
    // The panel leaves the root and is disposed before its package is removed, as it was built
    // from that package. The package's name is read before the pointers are cleared, and the
    // cleared panel makes a second call do nothing.
    language_panel->RemoveFromParent();
    language_panel->Dispose();
    if (language_package) ui::UIPackage::RemovePackage(language_package->name());
    language_panel.reset();
    language_package.reset();
  });
}
