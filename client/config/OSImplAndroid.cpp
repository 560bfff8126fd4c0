/*
 * Keeps keychain values as files and reads the default locale, both by calling Java classes
 * through env_. Set, get and delete go the same way: KeyChainPath checks the names and builds the
 * path, FileClass looks up java/io/File, then the operation makes its own stream or delete calls.
 * They catch whatever is thrown on the way and log it, so callers get no sign of a failure. The
 * root is worked out anew for each operation, so the folder in use follows the mount state. The
 * locale getters share LocaleString and catch nothing.
 */
#include "client/config/OSImplAndroid.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "client/core/Failure.h"
#include "client/core/GCIO.h"
#include "platform/engine/Application.h"
#include "platform/java/JavaEnv.h"

using java::Env;
using java::jmethodID;
using java::ScopedLocalRef;

namespace {

constexpr const char* kFile = "java/io/File";

// A keychain name becomes one path component; anything that could name another folder is
// refused before a path is built from it.
void CheckKeyChainName(const char* what, const std::string& name) {
  // The explicit length 3 keeps the NUL in the search set; as a plain C string the literal would
  // end before it. Dots are refused only as the whole name: "..a" passes, ".." does not.
  bool bad = name.empty() || name == "." || name == ".." ||
             name.find_first_of(std::string("/\\\0", 3)) != std::string::npos;
  if (bad) throw GCError(std::string("invalid keychain ") + what + " name \"" + name + "\"");
}

// Called from catch blocks only, while the failure it describes is still being handled.
void LogKeyChainFailure(const char* where) {
  GCIO::Instance().WriteLine(std::string("[AndroidKeyChain::") + where + "] Exception " +
                             CurrentFailureText());
}

// Length of the valid UTF-8 sequence at s[i..n), or 0 when it is not one.
size_t Utf8SequenceLength(const uint8_t* s, size_t i, size_t n) {
  uint8_t c = s[i];
  if (c < 0x80) return 1;
  size_t len;
  uint32_t cp;
  // C0 and C1 could only begin overlong two-byte forms and F5 upward would exceed U+10FFFF, so
  // they are refused here, as are stray continuation bytes 80 to BF.
  if (c >= 0xC2 && c <= 0xDF) len = 2, cp = c & 0x1F;
  else if (c >= 0xE0 && c <= 0xEF) len = 3, cp = c & 0x0F;
  else if (c >= 0xF0 && c <= 0xF4) len = 4, cp = c & 0x07;
  else return 0;
  // Must precede the loop: it keeps s[i + k] inside the buffer when the text ends in mid-sequence.
  if (i + len > n) return 0;
  for (size_t k = 1; k < len; ++k) {
    if ((s[i + k] & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E4 B8 AD goes 0x4, 0x138, 0x4E2D.
    cp = (cp << 6) | (s[i + k] & 0x3F);
  }
  // Catches what the lead byte alone cannot show: E0 80 80 decodes to 0, which is overlong, and ED
  // A0 80 to the surrogate D800.
  bool overlong = (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000);
  bool surrogate = cp >= 0xD800 && cp <= 0xDFFF;
  if (overlong || surrogate || cp > 0x10FFFF) return 0;
  return len;
}

// Bytes as UTF-8 text; a byte that starts no valid sequence becomes U+FFFD, as a UTF-8 decoder
// does, so a damaged file still reads as well-formed text.
std::string DecodeUtf8(const std::vector<uint8_t>& bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    size_t len = Utf8SequenceLength(bytes.data(), i, bytes.size());
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      // Advances one byte only, so a valid character after a broken one survives: E4 41 becomes
      // U+FFFD and "A".
      ++i;
    } else {
      out.append(reinterpret_cast<const char*>(bytes.data()) + i, len);
      i += len;
    }
  }
  return out;
}

// The java/io/File methods an operation uses, looked up once per operation.
struct FileClass {
  explicit FileClass(Env& env)
      : env(env),
        cls(env, env.FindClass(kFile)),
        init(env.GetMethodID(cls.get(), "<init>", "(Ljava/lang/String;)V")),
        exists(env.GetMethodID(cls.get(), "exists", "()Z")) {}

  // Makes only the Java path object; nothing is created on disk.
  ScopedLocalRef New(const std::string& path) {
    ScopedLocalRef jpath(env, env.NewStringUTF(path));
    return ScopedLocalRef(env, env.NewObject(cls.get(), init, {jpath.get()}));
  }
  bool Exists(const ScopedLocalRef& file) { return env.CallBooleanMethod(file.get(), exists); }

  // Keep this order: members are initialised as declared, and cls needs env, while init and exists
  // are looked up on cls.
  Env& env;
  ScopedLocalRef cls;
  jmethodID init;
  jmethodID exists;
};

}  // namespace

OSImplAndroid::OSImplAndroid() : env_(Env::Instance()) {}

std::string OSImplAndroid::KeyChainPath(const std::string& service, const std::string& key) {
  CheckKeyChainName("service", service);
  CheckKeyChainName("key", key);
  return GetKeyChainRoot() + "/" + service + "/" + key;
}

std::string OSImplAndroid::GetKeyChainRoot() {
  try {
    ScopedLocalRef environment(env_, env_.FindClass("android/os/Environment"));
    jmethodID get_state = env_.GetStaticMethodID(environment.get(), "getExternalStorageState",
                                                 "()Ljava/lang/String;");
    ScopedLocalRef state(env_, env_.CallStaticObjectMethod(environment.get(), get_state));
    ScopedLocalRef mounted(
        env_, env_.GetStaticObjectField(environment.get(),
                                        env_.GetStaticFieldID(environment.get(), "MEDIA_MOUNTED",
                                                              "Ljava/lang/String;")));
    // Compares the text, not the references. Any other state, a read-only mount included, falls
    // through to the persistent folder.
    if (env_.GetStringUTFChars(state.get()) == env_.GetStringUTFChars(mounted.get())) {
      jmethodID get_dir = env_.GetStaticMethodID(environment.get(), "getExternalStorageDirectory",
                                                 "()Ljava/io/File;");
      ScopedLocalRef dir(env_, env_.CallStaticObjectMethod(environment.get(), get_dir));
      ScopedLocalRef file_class(env_, env_.FindClass(kFile));
      jmethodID absolute =
          env_.GetMethodID(file_class.get(), "getAbsolutePath", "()Ljava/lang/String;");
      ScopedLocalRef path(env_, env_.CallObjectMethod(dir.get(), absolute));
      return env_.GetStringUTFChars(path.get());
    }
  } catch (...) {
    LogKeyChainFailure("GetExternalStorageRoot");
  }
  return engine::Application::Instance().persistent_data_path;
}

void OSImplAndroid::SetValueToKeyChain(const std::string& service, const std::string& key,
                                       const std::string& value) {
  try {
    std::string path = KeyChainPath(service, key);
    // Cuts "/" and the key off the end: "/r/s/uuid" has 9 characters, 9 - 4 - 1 = 4 leaves "/r/s".
    std::string dir = path.substr(0, path.size() - key.size() - 1);

    FileClass files(env_);
    ScopedLocalRef dir_file = files.New(dir);
    if (!files.Exists(dir_file)) {
      // mkdirs also creates missing parent folders, so the first value of a service needs no
      // preparation.
      jmethodID mkdirs = env_.GetMethodID(files.cls.get(), "mkdirs", "()Z");
      env_.CallBooleanMethod(dir_file.get(), mkdirs);
    }

    ScopedLocalRef path_file = files.New(path);
    ScopedLocalRef stream_class(env_, env_.FindClass("java/io/FileOutputStream"));
    jmethodID stream_init =
        env_.GetMethodID(stream_class.get(), "<init>", "(Ljava/io/File;)V");
    jmethodID write = env_.GetMethodID(stream_class.get(), "write", "([B)V");
    jmethodID close = env_.GetMethodID(stream_class.get(), "close", "()V");
    // Opening the stream creates the file or empties an existing one, so a shorter value leaves no
    // rest of a longer one.
    ScopedLocalRef stream(env_, env_.NewObject(stream_class.get(), stream_init, {path_file.get()}));
    ScopedLocalRef bytes(env_, env_.ToByteArray(std::vector<uint8_t>(value.begin(), value.end())));
    env_.CallVoidMethod(stream.get(), write, {bytes.get()});
    env_.CallVoidMethod(stream.get(), close);
  } catch (...) {
    LogKeyChainFailure("SetValueToKeyChain");
  }
}

std::string OSImplAndroid::GetValueFromKeyChain(const std::string& service,
                                                const std::string& key) {
  std::string result;
  try {
    std::string path = KeyChainPath(service, key);

    FileClass files(env_);
    ScopedLocalRef file = files.New(path);
    // An entry never stored gives "" without a log line, unlike a failed read.
    if (!files.Exists(file)) return result;

    ScopedLocalRef stream_class(env_, env_.FindClass("java/io/FileInputStream"));
    jmethodID stream_init =
        env_.GetMethodID(stream_class.get(), "<init>", "(Ljava/io/File;)V");
    jmethodID available = env_.GetMethodID(stream_class.get(), "available", "()I");
    jmethodID read = env_.GetMethodID(stream_class.get(), "read", "([B)I");
    jmethodID close = env_.GetMethodID(stream_class.get(), "close", "()V");
    ScopedLocalRef stream(env_, env_.NewObject(stream_class.get(), stream_init, {file.get()}));
    int32_t n = env_.CallIntMethod(stream.get(), available);
    ScopedLocalRef buffer(env_, env_.NewByteArray(n));
    // read returns the count stored, or -1 at the end of the stream. The clamp below turns -1 into
    // 0, hence ""; n = 5 with got = 3 keeps three bytes.
    int32_t got = env_.CallIntMethod(stream.get(), read, {buffer.get()});
    std::vector<uint8_t> bytes = env_.FromByteArray(buffer.get());
    // A short read leaves the tail of the buffer unfilled; it is not part of the value.
    bytes.resize(static_cast<size_t>(std::clamp<int32_t>(got, 0, n)));
    // Set before close, so a failing close is logged but the value is still returned.
    result = DecodeUtf8(bytes);
    env_.CallVoidMethod(stream.get(), close);
  } catch (...) {
    LogKeyChainFailure("GetValueFromKeyChain");
  }
  return result;
}

void OSImplAndroid::DelKeyFromKeyChain(const std::string& service, const std::string& key) {
  try {
    std::string path = KeyChainPath(service, key);

    FileClass files(env_);
    ScopedLocalRef file = files.New(path);
    // Deleting a missing entry does nothing and logs nothing.
    if (files.Exists(file)) {
      jmethodID del = env_.GetMethodID(files.cls.get(), "delete", "()Z");
      env_.CallBooleanMethod(file.get(), del);
    }
  } catch (...) {
    LogKeyChainFailure("DelKeyFromKeyChain");
  }
}

// getter must name a Locale method without arguments that returns a String, since the signature is
// fixed. The default locale is asked for on each call.
std::string OSImplAndroid::LocaleString(const char* getter) {
  ScopedLocalRef locale_class(env_, env_.FindClass("java/util/Locale"));
  jmethodID get_default =
      env_.GetStaticMethodID(locale_class.get(), "getDefault", "()Ljava/util/Locale;");
  ScopedLocalRef locale(env_, env_.CallStaticObjectMethod(locale_class.get(), get_default));
  jmethodID get = env_.GetMethodID(locale_class.get(), getter, "()Ljava/lang/String;");
  ScopedLocalRef text(env_, env_.CallObjectMethod(locale.get(), get));
  return env_.GetStringUTFChars(text.get());
}

std::string OSImplAndroid::GetCurrentLanguage() { return LocaleString("getLanguage"); }

std::string OSImplAndroid::GetCurrentCountry() { return LocaleString("getCountry"); }

std::string OSImplAndroid::GetFullLocaleInfo() {
  // Fetched in its own statement to fix the call order, which + leaves open. An empty country
  // leaves the dash: "zh-".
  std::string language = GetCurrentLanguage();
  return language + "-" + GetCurrentCountry();
}
