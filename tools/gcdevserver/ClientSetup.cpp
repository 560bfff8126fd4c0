#include "tools/gcdevserver/ClientSetup.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "client/config/TabTableFormat.h"
#include "tools/gcpack/Args.h"

namespace fs = std::filesystem;

namespace {

const char kBuildFolder[] = "Develop/Client/Build";
const char kPublicKeyFile[] = "update_public_key.txt";

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteText(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << text;
  if (!out.flush()) throw std::runtime_error("cannot write " + p.string());
}

// The public key gcpack release left beside the release line: 64 hexadecimal digits.
std::string PublicKey(const ClientSetupOptions& o) {
  const fs::path file = fs::path(o.root) / kBuildFolder / o.logic / kPublicKeyFile;
  std::string key = ReadText(file);
  while (!key.empty() && (key.back() == '\n' || key.back() == '\r')) key.pop_back();
  if (key.size() != 64 || key.find_first_not_of("0123456789abcdef") != std::string::npos)
    throw std::runtime_error(file.string() + ": no public key (make the release with gcpack release)");
  return key;
}

// One word for /bin/sh: plain when it is safe as it is, else in single quotes.
std::string ShellWord(const std::string& s) {
  if (!s.empty() && s.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
                                        "0123456789_./:=+-,@") == std::string::npos)
    return s;
  std::string out = "'";
  for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

void PrepareClientSetup(ClientSetupOptions& o) {
  if (o.root.empty()) throw gcpack::UsageError("--client-dir needs --root (the release tree)");
  const fs::path build = fs::path(o.root) / kBuildFolder;
  if (o.logic.empty()) {
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(build, ec))
      if (e.is_directory() && fs::exists(e.path() / kPublicKeyFile)) found.push_back(e.path().filename());
    if (found.empty())
      throw std::runtime_error(build.string() + ": no release made by gcpack release");
    if (found.size() > 1)
      throw gcpack::UsageError("the tree has several game logics: name one with --logic");
    o.logic = found[0];
  }
  PublicKey(o);  // fails now rather than after the servers started
  if (o.machine_info.empty()) o.machine_info = (fs::absolute(o.dir) / "machine_info.bin").string();
}

std::string WriteClientSetup(const ClientSetupOptions& o) {
  const fs::path dir = fs::absolute(o.dir);
  const fs::path resources = dir / "resources", data = dir / "data";
  const std::string http = o.bind + ":" + std::to_string(o.http_port);
  fs::create_directories(resources);
  fs::create_directories(data);

  // The build configuration of a development build (no operator) that takes its release line
  // and log tool host from the machine-info file.
  WriteText(resources / "client_update_info.txt",
            "com.quillon.qv11\n"
            "\n" +
                o.logic + "\n" + http + "\n" +
                "linux_machine_info_host_port " + http + "\n" +
                "update_public_key " + PublicKey(o) + "\n" +
                "interface_host_port " + http + "\n" +
                "join_step_uri " + o.join_step_path + "\n" +
                "game_server_host_port " + o.bind + ":" + std::to_string(o.game_port) + "\n");

  // Everything else the build ships as built-in resources (the Python home, the boot panel's
  // UI package, ...), linked rather than copied: a rebuild reaches this client too.
  if (!fs::exists(fs::path(o.resources) / "py4a"))
    throw std::runtime_error((fs::path(o.resources) / "py4a").string() + " is missing: build first");
  for (const auto& e : fs::directory_iterator(o.resources)) {
    const fs::path name = e.path().filename();
    if (name == "client_update_info.txt") continue;
    std::error_code ec;
    fs::remove(resources / name, ec);
    fs::create_symlink(fs::absolute(e.path()), resources / name);
  }

  if (o.machine_info == (dir / "machine_info.bin").string()) {
    std::string body;
    tab_table_format::AppendRow(body, {"Android", "1", "devbox", "", o.logic, "1", "en", http, o.bind});
    const std::vector<uint8_t> file = tab_table_format::Encode("", body, {});
    WriteText(o.machine_info, std::string(file.begin(), file.end()));
  }

  return ShellWord(o.gcclient) + " --data " + ShellWord(data.string()) + " --resources " +
         ShellWord(resources.string()) + " --echo";
}
