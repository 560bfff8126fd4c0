// The native side of the host's Java runtime, in the shape of JNI: find a class, look up a
// method or static field by name and type signature, create objects, call methods, read static
// fields, convert strings and byte arrays, and release local references.
//
// Every object this interface hands out is a local reference that the caller owns and must
// release with DeleteLocalRef (ScopedLocalRef does it on every path). The live references are
// counted, so a test can check that a piece of native code releases all it creates. Using or
// releasing a reference that was already released is a programming error (std::logic_error),
// as it aborts a checked JNI.
//
// Java failures arrive as JavaException: a lookup that finds nothing raises
// NoClassDefFoundError, NoSuchMethodError or NoSuchFieldError like JNI does, and a method's
// own failure (java.io.FileNotFoundException, ...) reaches the caller as thrown.
//
// The current activity is the static field currentActivity of the player class (kPlayerClass);
// its methods can be extended with RegisterActivityMethod (HostClasses.h).
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "platform/java/JavaVm.h"

namespace java {

struct _jobject;
using jobject = _jobject*;
using jclass = jobject;
using jstring = jobject;
using jbyteArray = jobject;
using jmethodID = const Method*;
using jfieldID = const Field*;
// One argument of a call.
using jvalue = std::variant<bool, int32_t, int64_t, jobject>;
using jargs = std::vector<jvalue>;

class Env {
 public:
  // The process-wide runtime, with every host class registered.
  static Env& Instance();

  enum Contents { kHostClasses, kLanguageOnly };
  // A fresh runtime: with the host classes, or with only the language classes (a caller then
  // registers what it needs through vm()).
  explicit Env(Contents contents = kHostClasses);
  Env(const Env&) = delete;
  Env& operator=(const Env&) = delete;

  Vm& vm() { return vm_; }

  // NoClassDefFoundError when the class does not exist.
  jclass FindClass(const std::string& name);
  jclass GetObjectClass(jobject obj);
  // NoSuchMethodError unless a method of that name, exact signature and kind exists.
  jmethodID GetMethodID(jclass cls, const std::string& name, const std::string& signature);
  jmethodID GetStaticMethodID(jclass cls, const std::string& name, const std::string& signature);
  // NoSuchFieldError unless a static field of that name and exact type exists.
  jfieldID GetStaticFieldID(jclass cls, const std::string& name, const std::string& signature);

  jobject NewObject(jclass cls, jmethodID constructor, const jargs& args = {});

  jobject CallObjectMethod(jobject obj, jmethodID method, const jargs& args = {});
  bool CallBooleanMethod(jobject obj, jmethodID method, const jargs& args = {});
  int32_t CallIntMethod(jobject obj, jmethodID method, const jargs& args = {});
  void CallVoidMethod(jobject obj, jmethodID method, const jargs& args = {});

  jobject CallStaticObjectMethod(jclass cls, jmethodID method, const jargs& args = {});
  bool CallStaticBooleanMethod(jclass cls, jmethodID method, const jargs& args = {});
  int32_t CallStaticIntMethod(jclass cls, jmethodID method, const jargs& args = {});
  void CallStaticVoidMethod(jclass cls, jmethodID method, const jargs& args = {});

  jobject GetStaticObjectField(jclass cls, jfieldID field);

  jstring NewStringUTF(const std::string& utf8);
  // The text of a string reference ("" for null, as callers of this runtime expect).
  std::string GetStringUTFChars(jstring str);
  jbyteArray NewByteArray(int32_t length);
  jbyteArray ToByteArray(const std::vector<uint8_t>& bytes);
  std::vector<uint8_t> FromByteArray(jbyteArray array);
  int32_t GetArrayLength(jbyteArray array);

  bool IsSameObject(jobject a, jobject b);
  void DeleteLocalRef(jobject ref);  // null is ignored

  // Local references alive now, and made since this runtime started.
  size_t LocalRefCount() const { return locals_.size(); }
  uint64_t LocalRefsCreated() const { return next_ref_ - 1; }

  // The object behind a live reference (null for null); for the host's own code and tests.
  ObjectPtr Resolve(jobject ref) const;
  jobject NewLocalRef(const ObjectPtr& obj);

 private:
  const Class& ResolveClass(jclass cls) const;
  JavaValue Invoke(const ObjectPtr& self, const Method& method, bool want_static, char want_result,
                   const jargs& args);

  Vm vm_;
  std::unordered_map<uintptr_t, ObjectPtr> locals_;
  uintptr_t next_ref_ = 1;
};

// Owns one local reference and releases it when it goes out of scope.
class ScopedLocalRef {
 public:
  ScopedLocalRef(Env& env, jobject ref) : env_(&env), ref_(ref) {}
  ScopedLocalRef(ScopedLocalRef&& o) noexcept : env_(o.env_), ref_(o.ref_) { o.ref_ = nullptr; }
  ScopedLocalRef& operator=(ScopedLocalRef&& o) noexcept;
  ScopedLocalRef(const ScopedLocalRef&) = delete;
  ScopedLocalRef& operator=(const ScopedLocalRef&) = delete;
  ~ScopedLocalRef() { env_->DeleteLocalRef(ref_); }

  jobject get() const { return ref_; }

 private:
  Env* env_;
  jobject ref_;
};

}  // namespace java
