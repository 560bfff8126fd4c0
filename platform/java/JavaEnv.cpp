/*
 * Maps numeric handles to Java objects and runs host functions through them once a call has been
 * checked against the method's signature. A caller gets a class handle from FindClass and a method
 * or field pointer from one of the ID lookups, then passes them to NewObject, a Call method or
 * GetStaticObjectField. The calls check the target's class and meet in Invoke, which turns handles
 * into object pointers and runs the implementation; a reference result leaves as a new handle. The
 * handle table is shared by all of this, and an entry keeps its object alive, classes aside, until
 * DeleteLocalRef erases it.
 */
#include "platform/java/JavaEnv.h"

#include <exception>

#include "platform/java/HostClasses.h"

namespace java {
namespace {

[[noreturn]] void ThrowIllegalArgument(const std::string& message) {
  throw JavaException("java.lang.IllegalArgumentException", message);
}

const char* KindName(char kind) {
  switch (kind) {
    case 'Z': return "boolean";
    case 'I': return "int";
    case 'J': return "long";
    case 'V': return "void";
    default: return "reference";
  }
}

}  // namespace

Env& Env::Instance() {
  // Created on first use and not deleted, so the runtime and its references stay usable while
  // other static objects are being destroyed at exit.
  static Env* instance = new Env();
  return *instance;
}

Env::Env(Contents contents) {
  // The Vm member is already constructed here, so the language classes exist before any host class
  // is registered.
  if (contents == kHostClasses) RegisterHostClasses(vm_);
}

// A null object gets no table entry and no number, so it needs no release. Numbers start at 1 and
// are not handed out again after a release, which is how Resolve can tell a stale reference from a
// live one. Two references to one object get different numbers, say 1 and 2.
jobject Env::NewLocalRef(const ObjectPtr& obj) {
  if (!obj) return nullptr;
  uintptr_t id = next_ref_++;
  locals_.emplace(id, obj);
  return reinterpret_cast<jobject>(id);
}

ObjectPtr Env::Resolve(jobject ref) const {
  if (!ref) return nullptr;
  auto it = locals_.find(reinterpret_cast<uintptr_t>(ref));
  if (it == locals_.end()) throw std::logic_error("JNI: use of an invalid local reference");
  return it->second;
}

void Env::DeleteLocalRef(jobject ref) {
  if (!ref) return;
  // erase returns the number of entries removed, so 0 means the reference was released before or
  // did not come from this runtime.
  if (locals_.erase(reinterpret_cast<uintptr_t>(ref)) == 0)
    throw std::logic_error("JNI: release of an invalid local reference");
}

// Compares the objects behind the references, since the handles of one object differ. Two nulls
// are the same object.
bool Env::IsSameObject(jobject a, jobject b) { return Resolve(a) == Resolve(b); }

const Class& Env::ResolveClass(jclass cls) const {
  ObjectPtr o = Resolve(cls);
  if (!o) ThrowNullPointer("class reference is null");
  auto c = std::dynamic_pointer_cast<Class>(o);
  if (!c) ThrowClassCast(*o, "java/lang/Class");
  // The returned reference outlives the local pointer c because the VM's class table owns the
  // Class.
  return *c;
}

jclass Env::FindClass(const std::string& name) {
  const Class* cls = vm_.FindClass(name);
  if (!cls) throw JavaException("java.lang.NoClassDefFoundError", name);
  // Classes live as long as the VM; the reference shares nothing with their lifetime.
  return NewLocalRef(ObjectPtr(ObjectPtr(), const_cast<Class*>(cls)));
}

jclass Env::GetObjectClass(jobject obj) {
  ObjectPtr o = Resolve(obj);
  if (!o) ThrowNullPointer("GetObjectClass of null");
  // Like FindClass, this stores a pointer without ownership. For a class reference the result is
  // java/lang/Class, whose own class is itself.
  return NewLocalRef(ObjectPtr(ObjectPtr(), const_cast<Class*>(o->GetClass())));
}

// The ID is the address of the Method owned by its class, not a local reference, so it is not
// counted and must not be released. Constructors are found here too, under the name "<init>".
jmethodID Env::GetMethodID(jclass cls, const std::string& name, const std::string& signature) {
  const Class& c = ResolveClass(cls);
  const Method* m = c.FindMethod(name, signature, false);
  if (!m)
    throw JavaException("java.lang.NoSuchMethodError",
                        "no non-static method \"L" + c.name() + ";." + name + signature + "\"");
  return m;
}

jmethodID Env::GetStaticMethodID(jclass cls, const std::string& name,
                                 const std::string& signature) {
  const Class& c = ResolveClass(cls);
  const Method* m = c.FindMethod(name, signature, true);
  if (!m)
    throw JavaException("java.lang.NoSuchMethodError",
                        "no static method \"L" + c.name() + ";." + name + signature + "\"");
  return m;
}

jfieldID Env::GetStaticFieldID(jclass cls, const std::string& name,
                               const std::string& signature) {
  const Class& c = ResolveClass(cls);
  const Field* f = c.FindStaticField(name, signature);
  if (!f)
    throw JavaException("java.lang.NoSuchFieldError",
                        "no \"" + signature + "\" field \"" + name + "\" in class \"L" + c.name() +
                            ";\" or its superclasses");
  return f;
}

// Requires an exact match of static kind, result kind and argument count before anything is
// converted, then of each argument's type. It does not compare the value an implementation returns
// with the signature; the callers unpack that themselves.
JavaValue Env::Invoke(const ObjectPtr& self, const Method& method, bool want_static,
                      char want_result, const jargs& args) {
  if (method.is_static != want_static)
    ThrowIllegalArgument((want_static ? "static call of instance method " : "instance call of static method ") +
                         method.Describe());
  if (method.parsed.result != want_result)
    ThrowIllegalArgument(std::string(KindName(want_result)) + " call of " + method.Describe());
  if (args.size() != method.parsed.params.size())
    ThrowIllegalArgument("wrong number of arguments for " + method.Describe());
  std::vector<JavaValue> values;
  values.reserve(args.size());
  for (size_t i = 0; i < args.size(); ++i) {
    char kind = method.parsed.params[i];
    const jvalue& a = args[i];
    // No widening takes place. For a method with parameters (Ljava/lang/String;I) the kinds are
    // 'L' and 'I', so an int64_t in second place is refused as argument 1, even if its value would
    // fit an int.
    bool ok = (kind == 'Z' && std::holds_alternative<bool>(a)) ||
              (kind == 'I' && std::holds_alternative<int32_t>(a)) ||
              (kind == 'J' && std::holds_alternative<int64_t>(a)) ||
              (kind == 'L' && std::holds_alternative<jobject>(a));
    if (!ok)
      ThrowIllegalArgument("argument " + std::to_string(i) + " of " + method.Describe() +
                           " is not a " + KindName(kind));
    // The implementation receives objects, not handles. A null jobject becomes an empty ObjectPtr,
    // and a released one makes Resolve throw std::logic_error outside the try block below, so it
    // is not turned into a Java exception.
    if (std::holds_alternative<bool>(a)) values.emplace_back(std::get<bool>(a));
    else if (std::holds_alternative<int32_t>(a)) values.emplace_back(std::get<int32_t>(a));
    else if (std::holds_alternative<int64_t>(a)) values.emplace_back(std::get<int64_t>(a));
    else values.emplace_back(Resolve(std::get<jobject>(a)));
  }
  JavaValue result;
  try {
    result = method.impl(vm_, self, values);
  } catch (const JavaException&) {
    throw;
  } catch (const std::exception& e) {
    // A host method that fails in plain C++ still surfaces as a Java exception.
    throw JavaException("java.lang.RuntimeException", method.Describe() + ": " + e.what());
  }
  return result;
}

jobject Env::NewObject(jclass cls, jmethodID constructor, const jargs& args) {
  const Class& c = ResolveClass(cls);
  // The constructor must belong to exactly this class. The null test comes first because the other
  // two read through the pointer.
  if (!constructor || constructor->name != "<init>" || constructor->owner != &c)
    ThrowIllegalArgument("not a constructor of " + c.DottedName());
  // A constructor's signature says void, hence 'V', yet its implementation returns the new object.
  // Invoke passes that value on, and the check below makes sure it is an object of the requested
  // class.
  JavaValue v = Invoke(nullptr, *constructor, false, 'V', args);
  ObjectPtr obj = std::holds_alternative<ObjectPtr>(v) ? std::get<ObjectPtr>(v) : nullptr;
  if (!obj || obj->GetClass() != &c)
    throw std::logic_error("host constructor of " + c.DottedName() + " made no object of its class");
  return NewLocalRef(obj);
}

namespace {

// The object's class must be the very class that declares the method; there is no walk up a
// superclass chain.
ObjectPtr InstanceFor(const Env& env, jobject obj, jmethodID method) {
  ObjectPtr self = env.Resolve(obj);
  if (!self) ThrowNullPointer("call of " + method->Describe() + " on a null object");
  if (self->GetClass() != method->owner)
    throw JavaException("java.lang.IncompatibleClassChangeError",
                        method->Describe() + " called on " + self->GetClass()->DottedName());
  return self;
}

void CheckStaticOwner(const Class& cls, jmethodID method) {
  if (method->owner != &cls)
    throw JavaException("java.lang.IncompatibleClassChangeError",
                        method->Describe() + " called through " + cls.DottedName());
}

// Unwraps a reference result. A value of another kind becomes null, which NewLocalRef then turns
// into a null handle.
ObjectPtr AsObject(const JavaValue& v) {
  return std::holds_alternative<ObjectPtr>(v) ? std::get<ObjectPtr>(v) : nullptr;
}

}  // namespace

jobject Env::CallObjectMethod(jobject obj, jmethodID method, const jargs& args) {
  return NewLocalRef(AsObject(Invoke(InstanceFor(*this, obj, method), *method, false, 'L', args)));
}

bool Env::CallBooleanMethod(jobject obj, jmethodID method, const jargs& args) {
  // std::get throws std::bad_variant_access if the implementation returned another kind than the
  // signature promises. That happens after Invoke has returned, so it is not wrapped as a Java
  // exception.
  return std::get<bool>(Invoke(InstanceFor(*this, obj, method), *method, false, 'Z', args));
}

int32_t Env::CallIntMethod(jobject obj, jmethodID method, const jargs& args) {
  return std::get<int32_t>(Invoke(InstanceFor(*this, obj, method), *method, false, 'I', args));
}

void Env::CallVoidMethod(jobject obj, jmethodID method, const jargs& args) {
  Invoke(InstanceFor(*this, obj, method), *method, false, 'V', args);
}

jobject Env::CallStaticObjectMethod(jclass cls, jmethodID method, const jargs& args) {
  // The class is checked before Invoke, so a method of another class is refused without running.
  CheckStaticOwner(ResolveClass(cls), method);
  return NewLocalRef(AsObject(Invoke(nullptr, *method, true, 'L', args)));
}

bool Env::CallStaticBooleanMethod(jclass cls, jmethodID method, const jargs& args) {
  CheckStaticOwner(ResolveClass(cls), method);
  return std::get<bool>(Invoke(nullptr, *method, true, 'Z', args));
}

int32_t Env::CallStaticIntMethod(jclass cls, jmethodID method, const jargs& args) {
  CheckStaticOwner(ResolveClass(cls), method);
  return std::get<int32_t>(Invoke(nullptr, *method, true, 'I', args));
}

void Env::CallStaticVoidMethod(jclass cls, jmethodID method, const jargs& args) {
  CheckStaticOwner(ResolveClass(cls), method);
  Invoke(nullptr, *method, true, 'V', args);
}

jobject Env::GetStaticObjectField(jclass cls, jfieldID field) {
  const Class& c = ResolveClass(cls);
  if (!field || field->owner != &c || field->kind != 'L')
    ThrowIllegalArgument("not a static reference field of " + c.DottedName());
  // The getter runs on every read, so the result follows the current host state and each read
  // gives a new reference to release. Its exceptions pass through unwrapped, unlike those of a
  // method.
  return NewLocalRef(AsObject(field->get(vm_)));
}

// Makes a new String object on each call, so IsSameObject is false for two strings with equal
// text.
jstring Env::NewStringUTF(const std::string& utf8) { return NewLocalRef(vm_.NewString(utf8)); }

std::string Env::GetStringUTFChars(jstring str) {
  ObjectPtr o = Resolve(str);
  if (!o) return "";
  auto s = std::dynamic_pointer_cast<String>(o);
  if (!s) ThrowClassCast(*o, "java/lang/String");
  // Returns a copy, so the text stays valid after the reference is released.
  return s->value;
}

jbyteArray Env::NewByteArray(int32_t length) {
  // Must come before the cast to size_t, which would turn -1 into a huge size. Length 0 gives an
  // empty array, and other lengths give zero-filled bytes.
  if (length < 0) throw JavaException("java.lang.NegativeArraySizeException", std::to_string(length));
  return NewLocalRef(vm_.NewByteArray(std::vector<uint8_t>(static_cast<size_t>(length))));
}

jbyteArray Env::ToByteArray(const std::vector<uint8_t>& bytes) {
  return NewLocalRef(vm_.NewByteArray(bytes));
}

namespace {

std::shared_ptr<ByteArray> AsByteArray(const ObjectPtr& o) {
  if (!o) ThrowNullPointer("byte array is null");
  auto a = std::dynamic_pointer_cast<ByteArray>(o);
  if (!a) ThrowClassCast(*o, "[B");
  return a;
}

}  // namespace

// Returns a copy: changing it leaves the Java array as it was. Unlike GetStringUTFChars, null
// raises NullPointerException here.
std::vector<uint8_t> Env::FromByteArray(jbyteArray array) {
  return AsByteArray(Resolve(array))->value;
}

int32_t Env::GetArrayLength(jbyteArray array) {
  return static_cast<int32_t>(AsByteArray(Resolve(array))->value.size());
}

ScopedLocalRef& ScopedLocalRef::operator=(ScopedLocalRef&& o) noexcept {
  // On self-assignment the steps below would release the reference and then clear it, losing it.
  if (this != &o) {
    // The old reference has to go back to the old env_, so this comes before both members are
    // overwritten.
    env_->DeleteLocalRef(ref_);
    env_ = o.env_;
    ref_ = o.ref_;
    // Ownership has moved; the null makes the destructor of o release nothing.
    o.ref_ = nullptr;
  }
  return *this;
}

}  // namespace java
