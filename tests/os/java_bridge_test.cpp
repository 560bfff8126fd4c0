/*
 * Exercises a JNI-style environment from C++: lookups by name and signature, local reference
 * counts, argument checks, file streams and the external storage state. Java exceptions arrive as
 * C++ JavaException and are compared as text through JavaFailure, while use of a released
 * reference is expected to throw std::logic_error. ScopedLocalRef releases its reference at the
 * end of its scope, so the counts at the end of several tests show whether a call left one behind.
 */
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/engine/Application.h"
#include "platform/java/HostClasses.h"
#include "platform/java/JavaEnv.h"
#include "tests/os/support/OsFixture.h"

namespace fs = std::filesystem;
using java::Env;
using java::JavaException;
using java::ScopedLocalRef;

namespace {

// GoogleTest builds a new fixture object for each test, so env and its reference counts start
// afresh every time.
class JavaBridgeTest : public OsFixture {
 protected:
  // The Java exception an action raises, as "class: message".
  template <class F>
  static std::string JavaFailure(F&& f) {
    // Only JavaException is turned into text; another exception type passes through and fails the
    // test. An action that raises nothing gives "none", which matches no expected message.
    try {
      f();
    } catch (const JavaException& e) {
      return e.what();
    }
    return "none";
  }

  Env env;  // a fresh runtime with the host classes
};

TEST_F(JavaBridgeTest, LookupsNeedExactNamesAndSignatures) {
  ScopedLocalRef file(env, env.FindClass("java/io/File"));
  ScopedLocalRef environment(env, env.FindClass("android/os/Environment"));
  EXPECT_NE(env.GetMethodID(file.get(), "exists", "()Z"), nullptr);
  EXPECT_NE(env.GetStaticMethodID(environment.get(), "getExternalStorageState", "()Ljava/lang/String;"), nullptr);

  struct Case {
    std::function<void()> lookup;
    std::string failure;
  };
  // Each case spoils one part of a lookup: the return type, the parameters, static against
  // non-static (both ways round), the field's type, or the class name.
  const std::vector<Case> cases = {
      {[&] { env.GetMethodID(file.get(), "exists", "()I"); },
       "java.lang.NoSuchMethodError: no non-static method \"Ljava/io/File;.exists()I\""},
      {[&] { env.GetMethodID(file.get(), "exists", "(I)Z"); },
       "java.lang.NoSuchMethodError: no non-static method \"Ljava/io/File;.exists(I)Z\""},
      {[&] { env.GetStaticMethodID(file.get(), "exists", "()Z"); },
       "java.lang.NoSuchMethodError: no static method \"Ljava/io/File;.exists()Z\""},
      {[&] { env.GetMethodID(environment.get(), "getExternalStorageState", "()Ljava/lang/String;"); },
       "java.lang.NoSuchMethodError: no non-static method "
       "\"Landroid/os/Environment;.getExternalStorageState()Ljava/lang/String;\""},
      {[&] { env.GetStaticFieldID(environment.get(), "MEDIA_MOUNTED", "I"); },
       "java.lang.NoSuchFieldError: no \"I\" field \"MEDIA_MOUNTED\" in class "
       "\"Landroid/os/Environment;\" or its superclasses"},
      {[&] { env.FindClass("java/io/Nope"); }, "java.lang.NoClassDefFoundError: java/io/Nope"},
  };
  for (const Case& c : cases) EXPECT_EQ(JavaFailure(c.lookup), c.failure);
  // Only the two classes count. Method and field IDs are not references, and the failed lookups,
  // FindClass included, must leave none behind.
  EXPECT_EQ(env.LocalRefCount(), 2u);
}

TEST_F(JavaBridgeTest, LocalReferencesAreCountedAndCheckedOnRelease) {
  EXPECT_EQ(env.LocalRefCount(), 0u);
  // Two characters of three UTF-8 bytes each, so a conversion that handled only ASCII would show
  // up here.
  java::jstring s = env.NewStringUTF("\xE4\xB8\xAD\xE6\x96\x87");
  java::jbyteArray b = env.ToByteArray({1, 2, 3});
  EXPECT_EQ(env.LocalRefCount(), 2u);
  EXPECT_EQ(env.GetStringUTFChars(s), "\xE4\xB8\xAD\xE6\x96\x87");
  EXPECT_EQ(env.FromByteArray(b), (std::vector<uint8_t>{1, 2, 3}));
  EXPECT_EQ(env.GetArrayLength(b), 3);
  env.DeleteLocalRef(s);
  env.DeleteLocalRef(b);
  // Releasing null must be accepted and leave the count alone.
  env.DeleteLocalRef(nullptr);
  EXPECT_EQ(env.LocalRefCount(), 0u);
  // LocalRefCount is what is held now and has dropped to 0; LocalRefsCreated is a running total
  // and stays at 2.
  EXPECT_EQ(env.LocalRefsCreated(), 2u);
  // The variable s still holds the old handle. Both a second release and a read through it must be
  // refused.
  EXPECT_THROW(env.DeleteLocalRef(s), std::logic_error);
  EXPECT_THROW(env.GetStringUTFChars(s), std::logic_error);
}

TEST_F(JavaBridgeTest, CallsCheckArgumentsAgainstTheSignature) {
  ScopedLocalRef file_class(env, env.FindClass("java/io/File"));
  java::jmethodID init = env.GetMethodID(file_class.get(), "<init>", "(Ljava/lang/String;)V");
  java::jmethodID exists = env.GetMethodID(file_class.get(), "exists", "()Z");
  // An int where the signature wants a reference is caught by the argument check, before the
  // constructor's own rules apply.
  EXPECT_EQ(JavaFailure([&] { env.NewObject(file_class.get(), init, {int32_t{3}}); }),
            "java.lang.IllegalArgumentException: argument 0 of java.io.File.<init>(Ljava/lang/String;)V "
            "is not a reference");
  // A null is a valid reference as far as the signature goes, so here it is the constructor that
  // refuses it.
  EXPECT_EQ(JavaFailure([&] { env.NewObject(file_class.get(), init, {java::jobject{nullptr}}); }),
            "java.lang.NullPointerException: File(String) of null");
  EXPECT_EQ(JavaFailure([&] { env.CallBooleanMethod(nullptr, exists); }),
            "java.lang.NullPointerException: call of java.io.File.exists()Z on a null object");
  // This call is wrong twice, with a null object and an int call of a boolean method. The null
  // object must be reported first.
  EXPECT_EQ(JavaFailure([&] { env.CallIntMethod(nullptr, exists); }).rfind("java.lang.NullPointerException", 0), 0u);
  ScopedLocalRef text(env, env.NewStringUTF(tmp));
  ScopedLocalRef dir(env, env.NewObject(file_class.get(), init, {text.get()}));
  // With a real object the return type is what fails: exists returns Z, not I. The boolean call
  // that follows shows that the same object and method ID work when the types agree.
  EXPECT_EQ(JavaFailure([&] { env.CallIntMethod(dir.get(), exists); }),
            "java.lang.IllegalArgumentException: int call of java.io.File.exists()Z");
  EXPECT_TRUE(env.CallBooleanMethod(dir.get(), exists));
}

TEST_F(JavaBridgeTest, FilesAndStreamsBehaveLikeJava) {
  ScopedLocalRef file_class(env, env.FindClass("java/io/File"));
  ScopedLocalRef out_class(env, env.FindClass("java/io/FileOutputStream"));
  ScopedLocalRef in_class(env, env.FindClass("java/io/FileInputStream"));
  auto method = [&](const ScopedLocalRef& c, const char* n, const char* s) {
    return env.GetMethodID(c.get(), n, s);
  };
  // The path string is released when the lambda returns, so each call adds just one reference, the
  // File, to the caller's count.
  auto new_file = [&](const std::string& path) {
    ScopedLocalRef p(env, env.NewStringUTF(path));
    return ScopedLocalRef(env, env.NewObject(file_class.get(),
                                             method(file_class, "<init>", "(Ljava/lang/String;)V"),
                                             {p.get()}));
  };
  auto call_bool = [&](const ScopedLocalRef& f, const char* n) {
    return env.CallBooleanMethod(f.get(), method(file_class, n, "()Z"));
  };

  // The doubled and trailing slashes are deliberate input: getAbsolutePath below must give the
  // path with single slashes and none at the end. Neither a nor b exists yet, so mkdirs has two
  // levels to create.
  ScopedLocalRef dir = new_file(tmp + "//a/b/");
  EXPECT_FALSE(call_bool(dir, "exists"));
  EXPECT_TRUE(call_bool(dir, "mkdirs"));
  EXPECT_FALSE(call_bool(dir, "mkdirs"));  // already there
  // dir_path is held to the end of the test, so it is part of the final count.
  ScopedLocalRef dir_path(env, env.CallObjectMethod(dir.get(), method(file_class, "getAbsolutePath", "()Ljava/lang/String;")));
  EXPECT_EQ(env.GetStringUTFChars(dir_path.get()), tmp + "/a/b");

  // The parent folder is never created, so opening the stream must fail in the constructor.
  ScopedLocalRef missing = new_file(tmp + "/nowhere/f");
  EXPECT_EQ(JavaFailure([&] {
              env.DeleteLocalRef(env.NewObject(out_class.get(), method(out_class, "<init>", "(Ljava/io/File;)V"),
                                               {missing.get()}));
            }),
            "java.io.FileNotFoundException: " + tmp + "/nowhere/f (No such file or directory)");

  ScopedLocalRef f = new_file(tmp + "/a/b/f");
  {
    // The inner scope releases the stream and the byte array before the final count, and the file
    // is read back only after the stream is closed.
    ScopedLocalRef out(env, env.NewObject(out_class.get(), method(out_class, "<init>", "(Ljava/io/File;)V"), {f.get()}));
    ScopedLocalRef bytes(env, env.ToByteArray({'h', 'i', '!'}));
    env.CallVoidMethod(out.get(), method(out_class, "write", "([B)V"), {bytes.get()});
    env.CallVoidMethod(out.get(), method(out_class, "close", "()V"));
    env.CallVoidMethod(out.get(), method(out_class, "close", "()V"));  // closing twice is fine
    EXPECT_EQ(JavaFailure([&] { env.CallVoidMethod(out.get(), method(out_class, "write", "([B)V"), {bytes.get()}); }),
              "java.io.IOException: Stream Closed");
  }
  EXPECT_EQ(ReadFile(tmp + "/a/b/f"), "hi!");
  {
    ScopedLocalRef in(env, env.NewObject(in_class.get(), method(in_class, "<init>", "(Ljava/io/File;)V"), {f.get()}));
    EXPECT_EQ(env.CallIntMethod(in.get(), method(in_class, "available", "()I")), 3);
    // The buffer is larger than the file, so the first read returns the 3 bytes there are. With
    // nothing left, the next returns -1 for end of file, not 0.
    ScopedLocalRef buf(env, env.NewByteArray(8));
    EXPECT_EQ(env.CallIntMethod(in.get(), method(in_class, "read", "([B)I"), {buf.get()}), 3);
    EXPECT_EQ(env.CallIntMethod(in.get(), method(in_class, "available", "()I")), 0);
    EXPECT_EQ(env.CallIntMethod(in.get(), method(in_class, "read", "([B)I"), {buf.get()}), -1);
  }
  EXPECT_TRUE(call_bool(f, "delete"));
  EXPECT_FALSE(call_bool(f, "exists"));
  // The result tells whether something was removed, so a second delete gives false without an
  // exception.
  EXPECT_FALSE(call_bool(f, "delete"));
  EXPECT_EQ(env.LocalRefCount(), 7u);  // the three classes and four files held above
}

TEST_F(JavaBridgeTest, ExternalStorageStateFollowsTheMountedRoot) {
  ScopedLocalRef environment(env, env.FindClass("android/os/Environment"));
  java::jmethodID state = env.GetStaticMethodID(environment.get(), "getExternalStorageState", "()Ljava/lang/String;");
  // Each call gets a new string reference and releases it on return, so repeated reads leave the
  // count unchanged.
  auto read_state = [&] {
    ScopedLocalRef s(env, env.CallStaticObjectMethod(environment.get(), state));
    return env.GetStringUTFChars(s.get());
  };
  // The state is compared with the class's own constant, as Android code does, so the test doesn't
  // depend on its text.
  ScopedLocalRef mounted(env, env.GetStaticObjectField(environment.get(),
      env.GetStaticFieldID(environment.get(), "MEDIA_MOUNTED", "Ljava/lang/String;")));
  EXPECT_EQ(read_state(), env.GetStringUTFChars(mounted.get()));
  // An empty root stands for storage that is not mounted. The method ID was looked up earlier, so
  // this also shows that the state is worked out at each call.
  engine::Application::Instance().external_storage_root.clear();
  EXPECT_NE(read_state(), env.GetStringUTFChars(mounted.get()));
  EXPECT_EQ(env.LocalRefCount(), 2u);
}

}  // namespace
