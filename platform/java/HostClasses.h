// The Android and Java standard-library classes the host answers, and the engine's player
// class with the current activity. What they report comes from engine::Application (folders,
// device, locale) and from the host itself (uname, the locale environment).
//
//   java/io/File               <init>(Ljava/lang/String;)V exists mkdirs delete
//                              getAbsolutePath getCanonicalPath
//   java/io/FileOutputStream   <init>(Ljava/io/File;)V (replaces the file) write([B)V close
//   java/io/FileInputStream    <init>(Ljava/io/File;)V available()I read([B)I close
//   android/os/Environment     getExternalStorageState getExternalStorageDirectory
//                              MEDIA_MOUNTED MEDIA_UNMOUNTED
//   java/util/Locale           getDefault getLanguage getCountry
//   android/os/Build           MODEL MANUFACTURER BRAND DEVICE PRODUCT HARDWARE HOST ID DISPLAY
//   android/os/Build$VERSION   RELEASE INCREMENTAL CODENAME
//   kPlayerClass               currentActivity (Landroid/app/Activity;)
//   kActivityClass             getFilesDir()Ljava/io/File; plus what RegisterActivityMethod adds
#pragma once

#include <cstddef>
#include <string>

#include "platform/java/JavaVm.h"

namespace java {

// The engine's player class and the class of the activity it exposes.
constexpr const char* kPlayerClass = "gcclient/engine/Player";
constexpr const char* kActivityClass = "gcclient/engine/PlayerActivity";

// Every host class, in one list.
void RegisterHostClasses(Vm& vm);

void RegisterFileClasses(Vm& vm);
void RegisterEnvironmentClass(Vm& vm);
void RegisterLocaleClass(Vm& vm);
void RegisterBuildClasses(Vm& vm);
void RegisterPlayerClasses(Vm& vm);

// Adds a method to the current activity, as an SDK stand-in or a test does: native code calls
// it by name and signature through the activity object. Refuses a method that already exists.
// Call after the player classes are registered.
void RegisterActivityMethod(Vm& vm, const std::string& name, const std::string& signature,
                            MethodImpl impl);

// The signature of a method taking argc strings with result kind 'V' or 'I':
// StringArgsSignature(2, 'V') == "(Ljava/lang/String;Ljava/lang/String;)V".
std::string StringArgsSignature(size_t argc, char result);

// The host's default locale: engine::Application::locale ("ll-CC") when set, otherwise the
// first of LC_ALL, LC_MESSAGES and LANG that is set ("zh_CN.UTF-8"); "C", "POSIX" or nothing
// means en-US.
struct HostLocale {
  std::string language;  // lower case, "zh"
  std::string country;   // upper case, "CN"; may be empty
};
HostLocale DefaultHostLocale();
HostLocale ParseLocaleName(const std::string& name);

// A java/io/File for path, for host classes that hand out files.
ObjectPtr NewHostFile(Vm& vm, const std::string& path);

}  // namespace java
