/*
 * Keeps the table of classes with their methods and static fields, and parses the JNI type
 * signatures they are registered under. A class must be defined before members are added to it;
 * each addition parses its signature into one-letter kinds, which later calls are checked against.
 * Lookups return pointers to entries that the class owns, and objects made here point back to
 * their Class without owning it, so the Vm must outlive their use. Errors in registration raise
 * standard C++ exceptions, while the Throw helpers raise Java ones for method bodies.
 */
#include "platform/java/JavaVm.h"

#include <algorithm>

namespace java {
namespace {

// One field descriptor starting at text[*pos]; advances *pos past it.
char ParseType(const std::string& text, size_t* pos, bool allow_void) {
  if (*pos >= text.size()) throw std::invalid_argument("truncated signature: " + text);
  char c = text[(*pos)++];
  switch (c) {
    case 'Z':
    case 'I':
    case 'J':
      return c;
    case 'V':
      if (!allow_void) throw std::invalid_argument("void parameter in signature: " + text);
      return c;
    case 'L': {
      size_t end = text.find(';', *pos);
      // The second test refuses an empty class name, "L;".
      if (end == std::string::npos || end == *pos)
        throw std::invalid_argument("bad class type in signature: " + text);
      *pos = end + 1;
      return 'L';
    }
    case '[': {
      // An array is a reference whatever its elements are, "[B" included.
      if (*pos < text.size() && std::string("BCSFDZIJ").find(text[*pos]) != std::string::npos)
        ++*pos;
      else
        ParseType(text, pos, false);
      return 'L';
    }
    default:
      throw std::invalid_argument(std::string("type '") + c + "' not carried by the host: " + text);
  }
}

std::string Dotted(std::string name) {
  std::replace(name.begin(), name.end(), '/', '.');
  return name;
}

}  // namespace

JavaException::JavaException(const std::string& class_name, const std::string& message)
    : std::runtime_error(message.empty() ? class_name : class_name + ": " + message),
      class_name_(class_name),
      message_(message) {}

// For "(Ljava/lang/String;I)Z" the loop reads 'L' and moves from position 1 to 19, reads 'I' and
// stops at the ')' at 20. The result 'Z' at 21 leaves the position at 22, the length of the text.
Signature ParseMethodSignature(const std::string& signature) {
  Signature out;
  if (signature.empty() || signature[0] != '(')
    throw std::invalid_argument("bad method signature: " + signature);
  size_t pos = 1;
  while (pos < signature.size() && signature[pos] != ')')
    out.params.push_back(ParseType(signature, &pos, false));
  // The loop also ends when the text runs out, so this catches a missing ')'.
  if (pos >= signature.size()) throw std::invalid_argument("bad method signature: " + signature);
  ++pos;  // ')'
  out.result = ParseType(signature, &pos, true);
  // Refuses text left over after the result type, as in "()ZI".
  if (pos != signature.size()) throw std::invalid_argument("bad method signature: " + signature);
  return out;
}

char ParseFieldSignature(const std::string& descriptor) {
  size_t pos = 0;
  char kind = ParseType(descriptor, &pos, false);
  if (pos != descriptor.size()) throw std::invalid_argument("bad field signature: " + descriptor);
  return kind;
}

std::string Method::Describe() const {
  return owner->DottedName() + "." + name + signature;
}

std::string Class::DottedName() const { return Dotted(name_); }

const Method* Class::FindMethod(const std::string& name, const std::string& signature,
                                bool is_static) const {
  auto it = methods_.find({name, signature});
  // The key holds no static flag, so a static and an instance method cannot share a name and
  // signature. Asking for the wrong kind gives nullptr, as if the method did not exist.
  if (it == methods_.end() || it->second->is_static != is_static) return nullptr;
  return it->second.get();
}

// Fields are keyed by name alone, so a class has at most one static field of a name; the type must
// then match as text.
const Field* Class::FindStaticField(const std::string& name, const std::string& signature) const {
  auto it = static_fields_.find(name);
  if (it == static_fields_.end() || it->second->signature != signature) return nullptr;
  return it->second.get();
}

Vm::Vm() {
  // DefineClass gives new classes class_class_ as their class, so java/lang/Class is built by hand
  // and made its own class. It must be in place before the first DefineClass call, or those
  // classes would have a null class.
  auto class_class = std::make_shared<Class>(nullptr, "java/lang/Class");
  class_class->class_ = class_class.get();
  class_class_ = class_class.get();
  classes_[class_class->name()] = class_class;
  DefineClass("java/lang/Object");
  DefineClass("java/lang/String");
  DefineClass("[B");
}

Class& Vm::DefineClass(const std::string& name) {
  if (classes_.count(name)) throw std::logic_error("Java class defined twice: " + name);
  auto cls = std::make_shared<Class>(class_class_, name);
  classes_[name] = cls;
  // The table holds a pointer to the Class, so this reference stays valid as more classes are
  // added.
  return *cls;
}

const Class* Vm::FindClass(const std::string& name) const {
  auto it = classes_.find(name);
  return it == classes_.end() ? nullptr : it->second.get();
}

const Class& Vm::RequireClass(const std::string& name) const {
  const Class* cls = FindClass(name);
  if (!cls) throw std::logic_error("Java class not defined: " + name);
  return *cls;
}

Class& Vm::MutableClass(const std::string& name) {
  auto it = classes_.find(name);
  if (it == classes_.end()) throw std::logic_error("Java class not defined: " + name);
  return *it->second;
}

const Method& Vm::AddMethod(const std::string& class_name, const std::string& name,
                            const std::string& signature, bool is_static, MethodImpl impl) {
  Class& cls = MutableClass(class_name);
  auto key = std::make_pair(name, signature);
  // Overloads with other signatures are allowed; only the same pair of name and signature is
  // refused.
  if (cls.methods_.count(key))
    throw std::logic_error("Java method defined twice: " + cls.DottedName() + "." + name + signature);
  auto m = std::make_unique<Method>();
  m->owner = &cls;
  m->name = name;
  m->signature = signature;
  m->is_static = is_static;
  // Throws on a bad signature before the method is inserted, so a failed call leaves the class as
  // it was.
  m->parsed = ParseMethodSignature(signature);
  m->impl = std::move(impl);
  // Taken before the move: the unique_ptr hands over ownership but the Method stays at the same
  // address.
  const Method& ref = *m;
  cls.methods_[key] = std::move(m);
  return ref;
}

const Method& Vm::AddConstructor(const std::string& class_name, const std::string& signature,
                                 MethodImpl impl) {
  if (ParseMethodSignature(signature).result != 'V')
    throw std::invalid_argument("constructor signature must return void: " + signature);
  // Registered as an instance method, so a lookup for a non-static "<init>" finds it although no
  // object exists yet when it runs.
  return AddMethod(class_name, "<init>", signature, false, std::move(impl));
}

const Field& Vm::AddStaticField(const std::string& class_name, const std::string& name,
                                const std::string& signature, FieldGetter get) {
  Class& cls = MutableClass(class_name);
  if (cls.static_fields_.count(name))
    throw std::logic_error("Java field defined twice: " + cls.DottedName() + "." + name);
  auto f = std::make_unique<Field>();
  f->owner = &cls;
  f->name = name;
  f->signature = signature;
  f->kind = ParseFieldSignature(signature);
  f->get = std::move(get);
  const Field& ref = *f;
  cls.static_fields_[name] = std::move(f);
  return ref;
}

ObjectPtr Vm::NewString(const std::string& utf8) {
  return std::make_shared<String>(&RequireClass("java/lang/String"), utf8);
}

ObjectPtr Vm::NewByteArray(std::vector<uint8_t> bytes) {
  return std::make_shared<ByteArray>(&RequireClass("[B"), std::move(bytes));
}

ObjectPtr RefArg(const JavaValue& v) {
  // An empty pointer, Java's null, is passed on; ObjectArg refuses it, while a body that accepts
  // null can call this directly.
  if (std::holds_alternative<ObjectPtr>(v)) return std::get<ObjectPtr>(v);
  throw std::invalid_argument("Java argument is not a reference");
}

void ThrowNullPointer(const std::string& what) {
  throw JavaException("java.lang.NullPointerException", what);
}

// Takes the wanted class in slash form and prints it dotted, so "java/lang/String" reads as
// java.lang.String; "[B" has no slash and stays as it is.
void ThrowClassCast(const Object& o, const std::string& class_name) {
  throw JavaException("java.lang.ClassCastException",
                      o.GetClass()->DottedName() + " cannot be cast to " + Dotted(class_name));
}

std::string StringArg(const JavaValue& v) {
  // The text is copied out while the temporary pointer from ObjectArg still holds the String.
  return ObjectArg<String>(v, "java/lang/String")->value;
}

}  // namespace java
