// The device side of the host's Java runtime: external storage, locale, build fields and the
// engine's player with its current activity.
#include <sys/utsname.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <system_error>

#include "platform/engine/Application.h"
#include "platform/java/HostClasses.h"

namespace java {
namespace {

// The two media strings serve both the constant fields and getExternalStorageState, so a script
// comparing the state with MEDIA_MOUNTED finds equal text.
constexpr const char* kEnvironment = "android/os/Environment";
constexpr const char* kLocale = "java/util/Locale";
constexpr const char* kBuild = "android/os/Build";
constexpr const char* kBuildVersion = "android/os/Build$VERSION";
constexpr const char* kStringType = "Ljava/lang/String;";
constexpr const char* kMediaMounted = "mounted";
constexpr const char* kMediaUnmounted = "unmounted";

// Holds the locale as it was when getDefault ran. A later change of the application's setting
// shows in a new getDefault, not in an object already handed out.
class Locale : public Object {
 public:
  Locale(const Class* cls, HostLocale l) : Object(cls), locale(std::move(l)) {}
  HostLocale locale;
};

// The activity object: methods are all in the class table, so it carries no state.
class Activity : public Object {
 public:
  using Object::Object;
};

// The text is fixed at registration; the Java string is made when the getter runs.
FieldGetter StringConstant(std::string value) {
  return [value](Vm& vm) { return JavaValue(vm.NewString(value)); };
}

// Calls read when the getter runs, not at registration, so a device field changed in between is
// reported with its new value.
FieldGetter StringFrom(std::function<std::string()> read) {
  return [read](Vm& vm) { return JavaValue(vm.NewString(read())); };
}

// The structure starts zeroed, so if uname fails its fields read as empty strings.
struct utsname Uname() {
  struct utsname u {};
  ::uname(&u);
  return u;
}

std::string Lower(std::string s) {
  // The cast to unsigned char is needed because tolower is undefined for negative values, which
  // bytes above 127 have where char is signed.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

}  // namespace

HostLocale ParseLocaleName(const std::string& name) {
  // "zh_CN.UTF-8@latin" and "zh-CN" alike: language, then country, before any codeset.
  std::string base = name.substr(0, name.find_first_of(".@"));
  // Tested after the codeset is cut off, so "C.UTF-8" gives en-US just as "C" does.
  if (base.empty() || base == "C" || base == "POSIX") return {"en", "US"};
  size_t sep = base.find_first_of("_-");
  HostLocale out;
  // Without a separator, sep is npos and substr takes the whole name: "fr" gives language "fr" and
  // an empty country, while "ZH_cn" gives "zh" and "CN".
  out.language = Lower(base.substr(0, sep));
  if (sep != std::string::npos) out.country = Upper(base.substr(sep + 1));
  return out;
}

HostLocale DefaultHostLocale() {
  const std::string& configured = engine::Application::Instance().locale;
  if (!configured.empty()) return ParseLocaleName(configured);
  // The order is the one POSIX gives for message language. The first variable with text decides,
  // even when it is "C": LC_ALL=C with LANG=zh_CN.UTF-8 gives en-US.
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* v = std::getenv(var);
    // A variable set to an empty string counts as unset, and the search goes on.
    if (v && *v) return ParseLocaleName(v);
  }
  // An empty name takes the en-US branch, which keeps that default in one place.
  return ParseLocaleName("");
}

// With no arguments the loop adds nothing, so (0, 'I') gives "()I". The result letter is appended
// unchecked.
std::string StringArgsSignature(size_t argc, char result) {
  std::string sig = "(";
  for (size_t i = 0; i < argc; ++i) sig += kStringType;
  return sig + ")" + result;
}

void RegisterEnvironmentClass(Vm& vm) {
  vm.DefineClass(kEnvironment);
  vm.AddStaticField(kEnvironment, "MEDIA_MOUNTED", kStringType, StringConstant(kMediaMounted));
  vm.AddStaticField(kEnvironment, "MEDIA_UNMOUNTED", kStringType, StringConstant(kMediaUnmounted));
  // The storage state is asked for on each call, so a change while scripts run is seen by the next
  // call.
  vm.AddMethod(kEnvironment, "getExternalStorageState", "()Ljava/lang/String;", true,
               [](Vm& vm, const ObjectPtr&, const auto&) {
                 bool mounted = engine::Application::Instance().ExternalStorageMounted();
                 return JavaValue(vm.NewString(mounted ? kMediaMounted : kMediaUnmounted));
               });
  vm.AddMethod(kEnvironment, "getExternalStorageDirectory", "()Ljava/io/File;", true,
               [](Vm& vm, const ObjectPtr&, const auto&) {
                 // Hands out the path without looking at the mount state or creating the folder;
                 // callers that care must ask for the state first.
                 return JavaValue(
                     NewHostFile(vm, engine::Application::Instance().external_storage_root));
               });
}

void RegisterLocaleClass(Vm& vm) {
  vm.DefineClass(kLocale);
  vm.AddMethod(kLocale, "getDefault", "()Ljava/util/Locale;", true,
               [](Vm& vm, const ObjectPtr&, const auto&) {
                 return JavaValue(ObjectPtr(vm.New<Locale>(kLocale, DefaultHostLocale())));
               });
  vm.AddMethod(kLocale, "getLanguage", "()Ljava/lang/String;", false,
               [](Vm& vm, const ObjectPtr& self, const auto&) {
                 return JavaValue(vm.NewString(static_cast<Locale&>(*self).locale.language));
               });
  vm.AddMethod(kLocale, "getCountry", "()Ljava/lang/String;", false,
               [](Vm& vm, const ObjectPtr& self, const auto&) {
                 return JavaValue(vm.NewString(static_cast<Locale&>(*self).locale.country));
               });
}

void RegisterBuildClasses(Vm& vm) {
  // The lambda captures nothing, so each getter can keep its own copy, and the application object
  // is looked up when the field is read.
  auto app = [] { return &engine::Application::Instance(); };
  vm.DefineClass(kBuild);
  vm.AddStaticField(kBuild, "MODEL", kStringType, StringFrom([app] { return app()->device_model; }));
  vm.AddStaticField(kBuild, "DEVICE", kStringType, StringFrom([app] { return app()->device_name; }));
  vm.AddStaticField(kBuild, "PRODUCT", kStringType, StringFrom([app] { return app()->device_name; }));
  // These fields describe the host's system, not the configured device: on Linux MANUFACTURER is
  // "Linux" and BRAND "linux", while ID, DISPLAY and VERSION.RELEASE share the kernel release.
  vm.AddStaticField(kBuild, "MANUFACTURER", kStringType, StringFrom([] { return std::string(Uname().sysname); }));
  vm.AddStaticField(kBuild, "BRAND", kStringType, StringFrom([] { return Lower(Uname().sysname); }));
  vm.AddStaticField(kBuild, "HARDWARE", kStringType, StringFrom([] { return std::string(Uname().machine); }));
  vm.AddStaticField(kBuild, "HOST", kStringType, StringFrom([] { return std::string(Uname().nodename); }));
  vm.AddStaticField(kBuild, "ID", kStringType, StringFrom([] { return std::string(Uname().release); }));
  vm.AddStaticField(kBuild, "DISPLAY", kStringType, StringFrom([] { return std::string(Uname().release); }));

  vm.DefineClass(kBuildVersion);
  vm.AddStaticField(kBuildVersion, "RELEASE", kStringType, StringFrom([] { return std::string(Uname().release); }));
  vm.AddStaticField(kBuildVersion, "INCREMENTAL", kStringType, StringFrom([] { return std::string(Uname().version); }));
  vm.AddStaticField(kBuildVersion, "CODENAME", kStringType, StringConstant("REL"));
}

void RegisterPlayerClasses(Vm& vm) {
  vm.DefineClass(kActivityClass);
  vm.AddMethod(kActivityClass, "getFilesDir", "()Ljava/io/File;", false,
               [](Vm& vm, const ObjectPtr&, const auto&) {
                 // Android makes the folder on first use; so does the host.
                 std::string path = engine::Application::Instance().InternalFilesPath();
                 std::error_code ec;
                 // The error code is ignored, so getFilesDir answers with a File even if the
                 // folder could not be made; a failure then shows when a file in it is opened.
                 std::filesystem::create_directories(path, ec);
                 return JavaValue(NewHostFile(vm, path));
               });

  vm.DefineClass(kPlayerClass);
  // One activity is made here, after its class is defined, and the getter's captured pointer keeps
  // it alive. Each read of currentActivity gives this same object, and it is the one SDK methods
  // are called on.
  ObjectPtr activity = vm.New<Activity>(kActivityClass);
  vm.AddStaticField(kPlayerClass, "currentActivity", "Landroid/app/Activity;",
                    [activity](Vm&) { return JavaValue(activity); });
}

void RegisterActivityMethod(Vm& vm, const std::string& name, const std::string& signature,
                            MethodImpl impl) {
  // The false makes it an instance method, called on the activity object, where the Environment
  // methods above pass true to be static.
  vm.AddMethod(kActivityClass, name, signature, false, std::move(impl));
}

void RegisterHostClasses(Vm& vm) {
  // Environment and the activity create their File objects when called, not here, so the file
  // classes must be registered by the time a script calls them. A caller that picks single
  // Register functions has to keep to that too.
  RegisterFileClasses(vm);
  RegisterEnvironmentClass(vm);
  RegisterLocaleClass(vm);
  RegisterBuildClasses(vm);
  RegisterPlayerClasses(vm);
}

}  // namespace java
