// The Java side of the host's Java runtime: a small table of classes whose methods and static
// fields are C++ functions, answering the few Android and Java standard-library calls the
// client makes. Native code never touches these objects directly; it goes through the JNI-style
// Env (JavaEnv.h), which hands out countable local references.
//
// A class is a name, a table of methods keyed by name and JNI type signature, and a table of
// static fields. Constructors are methods named "<init>" whose implementation returns the new
// object (host objects are C++ subclasses of Object, made by the constructor itself).
// Registration happens once at start-up, in one visible list (HostClasses.cpp); adding a method
// or field that already exists is a programming error and is refused.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace java {

class Object;
class Class;
class Vm;
using ObjectPtr = std::shared_ptr<Object>;

// A value as Java code sees it: nothing (a void result), boolean, int, long, or a reference
// (an empty pointer is null).
using JavaValue = std::variant<std::monostate, bool, int32_t, int64_t, ObjectPtr>;

// A Java exception thrown on the host. what() reads like Throwable.toString():
// "java.io.FileNotFoundException: /a/b (No such file or directory)".
class JavaException : public std::runtime_error {
 public:
  JavaException(const std::string& class_name, const std::string& message);
  // Dotted Java class name, "java.lang.NoSuchMethodError".
  const std::string& class_name() const { return class_name_; }
  const std::string& message() const { return message_; }

 private:
  std::string class_name_;
  std::string message_;
};

class Object {
 public:
  explicit Object(const Class* cls) : class_(cls) {}
  virtual ~Object() = default;
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  const Class* GetClass() const { return class_; }

 private:
  friend class Vm;
  const Class* class_;
};

// java/lang/String, held as UTF-8.
class String : public Object {
 public:
  String(const Class* cls, std::string utf8) : Object(cls), value(std::move(utf8)) {}
  std::string value;
};

// [B, a Java byte array.
class ByteArray : public Object {
 public:
  ByteArray(const Class* cls, std::vector<uint8_t> bytes) : Object(cls), value(std::move(bytes)) {}
  std::vector<uint8_t> value;
};

// A method body. self is null for static methods and constructors; args match the signature.
using MethodImpl =
    std::function<JavaValue(Vm& vm, const ObjectPtr& self, const std::vector<JavaValue>& args)>;
using FieldGetter = std::function<JavaValue(Vm& vm)>;

// Kinds a signature maps to: 'Z' boolean, 'I' int, 'J' long, 'L' any reference (objects and
// arrays), 'V' void (results only).
struct Signature {
  std::vector<char> params;
  char result = 'V';
};
// Parses "(Ljava/lang/String;I)Z"; refuses what the host does not carry (B C S F D) or a
// malformed text with std::invalid_argument.
Signature ParseMethodSignature(const std::string& signature);
// Kind of one field type descriptor, "Ljava/lang/String;" -> 'L'.
char ParseFieldSignature(const std::string& descriptor);

struct Method {
  const Class* owner = nullptr;
  std::string name;
  std::string signature;
  bool is_static = false;
  Signature parsed;
  MethodImpl impl;
  // "java.io.File.exists()Z", for messages.
  std::string Describe() const;
};

struct Field {
  const Class* owner = nullptr;
  std::string name;
  std::string signature;
  char kind = 'L';
  FieldGetter get;
};

class Class : public Object {
 public:
  Class(const Class* class_class, std::string name) : Object(class_class), name_(std::move(name)) {}

  // Slash form, "java/io/File".
  const std::string& name() const { return name_; }
  // Dotted form, "java.io.File".
  std::string DottedName() const;

  // nullptr when no method of that name, signature and kind exists.
  const Method* FindMethod(const std::string& name, const std::string& signature,
                           bool is_static) const;
  const Field* FindStaticField(const std::string& name, const std::string& signature) const;

 private:
  friend class Vm;
  std::string name_;
  // unique_ptr keeps a Method's address stable: it is the jmethodID handed to native code.
  std::map<std::pair<std::string, std::string>, std::unique_ptr<Method>> methods_;
  std::map<std::string, std::unique_ptr<Field>> static_fields_;
};

class Vm {
 public:
  // A VM holding only the language classes (java/lang/Class, java/lang/Object,
  // java/lang/String, [B).
  Vm();
  Vm(const Vm&) = delete;
  Vm& operator=(const Vm&) = delete;

  // Defines a class; refuses a name already defined (std::logic_error).
  Class& DefineClass(const std::string& name);
  // nullptr when the class is not defined.
  const Class* FindClass(const std::string& name) const;
  bool HasClass(const std::string& name) const { return FindClass(name) != nullptr; }

  // Adds a method to a defined class; refuses an unknown class or a method of the same name
  // and signature (std::logic_error), or a bad signature (std::invalid_argument).
  const Method& AddMethod(const std::string& class_name, const std::string& name,
                          const std::string& signature, bool is_static, MethodImpl impl);
  // A constructor: a method "<init>" with a void signature whose impl returns the object.
  const Method& AddConstructor(const std::string& class_name, const std::string& signature,
                               MethodImpl impl);
  const Field& AddStaticField(const std::string& class_name, const std::string& name,
                              const std::string& signature, FieldGetter get);

  ObjectPtr NewString(const std::string& utf8);
  ObjectPtr NewByteArray(std::vector<uint8_t> bytes);
  // A host object of class T (a subclass of Object constructed from (const Class*, args...)).
  template <class T, class... A>
  std::shared_ptr<T> New(const std::string& class_name, A&&... args) {
    return std::make_shared<T>(&RequireClass(class_name), std::forward<A>(args)...);
  }
  const Class& RequireClass(const std::string& name) const;

 private:
  Class& MutableClass(const std::string& name);

  std::map<std::string, std::shared_ptr<Class>> classes_;
  const Class* class_class_ = nullptr;
};

// Argument helpers for method bodies; they raise what Java would raise.
// The text of a String argument; NullPointerException on null, ClassCastException on another type.
std::string StringArg(const JavaValue& v);
// A host object of type T whose Java class is class_name.
template <class T>
std::shared_ptr<T> ObjectArg(const JavaValue& v, const char* class_name);
ObjectPtr RefArg(const JavaValue& v);
[[noreturn]] void ThrowNullPointer(const std::string& what);
[[noreturn]] void ThrowClassCast(const Object& o, const std::string& class_name);

template <class T>
std::shared_ptr<T> ObjectArg(const JavaValue& v, const char* class_name) {
  ObjectPtr o = RefArg(v);
  if (!o) ThrowNullPointer(std::string("argument of type ") + class_name);
  auto typed = std::dynamic_pointer_cast<T>(o);
  if (!typed) ThrowClassCast(*o, class_name);
  return typed;
}

}  // namespace java
