/*
 * Reaches Java from C++ by looking up the current activity on each call and then finding the
 * wanted method by its name and signature. The two getters run their Java steps inside GCGuard and
 * fill their result last, so a failure at an earlier step leaves it "". The by-name calls share
 * one helper and have no guard, so a Java failure goes on to the caller.
 */
#include "client/config/AndroidSpecified.h"

#include "client/core/Failure.h"
#include "platform/java/HostClasses.h"
#include "platform/java/JavaEnv.h"

using java::Env;
using java::jmethodID;
using java::ScopedLocalRef;

namespace {

// The class reference is released on return; the activity's reference passes to the caller, whose
// ScopedLocalRef releases it.
ScopedLocalRef CurrentActivity(Env& env) {
  ScopedLocalRef player(env, env.FindClass(java::kPlayerClass));
  java::jfieldID field =
      env.GetStaticFieldID(player.get(), "currentActivity", "Landroid/app/Activity;");
  return ScopedLocalRef(env, env.GetStaticObjectField(player.get(), field));
}

// Calls the activity's method with string arguments; result is 'V' or 'I'.
int32_t CallActivity(const std::string& function, const std::vector<std::string>& param,
                     char result) {
  Env& env = Env::Instance();
  ScopedLocalRef activity = CurrentActivity(env);
  ScopedLocalRef activity_class(env, env.GetObjectClass(activity.get()));
  jmethodID method = env.GetMethodID(activity_class.get(), function,
                                     java::StringArgsSignature(param.size(), result));
  // Owns the Java strings until the call below has returned, because args holds only the raw
  // references. Releasing one earlier would hand the method a dead reference.
  std::vector<ScopedLocalRef> strings;
  strings.reserve(param.size());
  java::jargs args;
  for (const std::string& p : param) {
    strings.emplace_back(env, env.NewStringUTF(p));
    args.emplace_back(strings.back().get());
  }
  // The result letter must agree with the signature built above: 'I' takes the int call, and
  // anything else is called as void and yields 0.
  if (result == 'I') return env.CallIntMethod(activity.get(), method, args);
  env.CallVoidMethod(activity.get(), method, args);
  return 0;
}

}  // namespace

std::string AndroidSpecified::GetInternalFileDir() {
  std::string path;
  GCGuard([&] {
    Env& env = Env::Instance();
    ScopedLocalRef activity = CurrentActivity(env);
    ScopedLocalRef activity_class(env, env.GetObjectClass(activity.get()));
    jmethodID get_files_dir =
        env.GetMethodID(activity_class.get(), "getFilesDir", "()Ljava/io/File;");
    ScopedLocalRef dir(env, env.CallObjectMethod(activity.get(), get_files_dir));
    ScopedLocalRef file_class(env, env.FindClass("java/io/File"));
    // The canonical form is absolute, with symbolic links resolved.
    jmethodID canonical =
        env.GetMethodID(file_class.get(), "getCanonicalPath", "()Ljava/lang/String;");
    ScopedLocalRef text(env, env.CallObjectMethod(dir.get(), canonical));
    path = env.GetStringUTFChars(text.get());
  });
  return path;
}

std::string AndroidSpecified::GetOSBuildInfo(const std::string& field_name) {
  std::string value;
  GCGuard([&] {
    Env& env = Env::Instance();
    ScopedLocalRef build(env, env.FindClass("android/os/Build"));
    java::jfieldID field = env.GetStaticFieldID(build.get(), field_name, "Ljava/lang/String;");
    ScopedLocalRef text(env, env.GetStaticObjectField(build.get(), field));
    value = env.GetStringUTFChars(text.get());
  });
  return value;
}

void AndroidSpecified::CallVoid(const std::string& function,
                                const std::vector<std::string>& param) {
  CallActivity(function, param, 'V');
}

int32_t AndroidSpecified::CallInt(const std::string& function,
                                  const std::vector<std::string>& param) {
  return CallActivity(function, param, 'I');
}
