/*
 * Exercises the folder archive in both directions: bytes from FolderArchiveWriter are compared
 * with literals, and GCIO::Uncompress is fed writer output, hand-built records and damaged input.
 * A record starts with a four-byte little-endian n. A positive n enters a folder whose name has n
 * bytes, zero leaves the current folder, and a negative n introduces a file with a name of -n
 * bytes, then a four-byte size and the content. The tests unpack into temporary folders and then
 * inspect the disk, because errors must leave earlier output in place and must not touch anything
 * outside the root.
 */
#include "client/core/FolderArchive.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <streambuf>

#include "client/core/Failure.h"
#include "client/core/GCIO.h"
#include "tests/support/TempFolder.h"

namespace fs = std::filesystem;

namespace {

std::string Int32Bytes(int32_t v) {
  char b[4];
  folder_archive::EncodeInt32(v, b);
  return std::string(b, 4);
}

// Raw records, for archives the writer would refuse to make.
std::string Enter(const std::string& name) {
  // No check is made on the name, so tests can build records with "..", slashes or zero bytes in
  // them.
  return Int32Bytes(static_cast<int32_t>(name.size())) + name;
}
std::string Leave() { return Int32Bytes(0); }
std::string File(const std::string& name, const std::string& content) {
  // The negated length is what marks a file: File("b", "12") gives -1, "b", 2, "12", which is 4 +
  // 1 + 4 + 2 = 11 bytes.
  return Int32Bytes(-static_cast<int32_t>(name.size())) + name +
         Int32Bytes(static_cast<int32_t>(content.size())) + content;
}

// enter lib, enter python2.7, os.py (3 bytes), leave, leave, a.txt (empty)
std::string ExampleArchive() {
  std::ostringstream out;
  FolderArchiveWriter w(out);
  w.EnterFolder("lib");
  w.EnterFolder("python2.7");
  w.AddFile("os.py", "abc");
  w.LeaveFolder();
  w.LeaveFolder();
  w.AddFile("a.txt", "");
  w.Finish();
  return out.str();
}

// Finding a.txt at the root and not under lib shows that both leave records were obeyed.
void ExpectExampleUnpacked(const std::string& root) {
  EXPECT_EQ(ReadWholeFile(root + "/lib/python2.7/os.py"), "abc");
  EXPECT_TRUE(Exists(root + "/a.txt"));
  EXPECT_EQ(ReadWholeFile(root + "/a.txt"), "");
  EXPECT_FALSE(Exists(root + "/lib/a.txt"));
}

// Hands out at most `chunk` bytes per request, as a pipe or socket would.
class ChunkyBuf : public std::streambuf {
 public:
  ChunkyBuf(std::string data, size_t chunk) : data_(std::move(data)), chunk_(chunk) {}

 protected:
  // A result shorter than n does not mean the data is over; only 0 does. A reader that takes the
  // first short count as the end would lose the rest of the archive.
  std::streamsize xsgetn(char* s, std::streamsize n) override {
    // The smallest of request, chunk and remainder wins. With chunk 3 and 10 bytes left, a request
    // for 4 gets 3; once everything is handed out the remainder is 0 and so is the result.
    size_t k = std::min({static_cast<size_t>(n), chunk_, data_.size() - pos_});
    data_.copy(s, k, pos_);
    pos_ += k;
    return static_cast<std::streamsize>(k);
  }
  // Peeks without moving pos_. to_int_type keeps a 0xff byte, common in negative record numbers,
  // distinct from eof.
  int_type underflow() override {
    return pos_ < data_.size() ? traits_type::to_int_type(data_[pos_]) : traits_type::eof();
  }
  // Has to be overridden as well: the inherited version advances the get area pointers, which this
  // buffer never sets up, whereas here pos_ must move.
  int_type uflow() override {
    return pos_ < data_.size() ? traits_type::to_int_type(data_[pos_++]) : traits_type::eof();
  }

 private:
  std::string data_;
  size_t chunk_;
  size_t pos_ = 0;
};

void UncompressBytes(const std::string& bytes, const std::string& root) {
  std::istringstream in(bytes);
  GCIO().Uncompress(in, root);
}

// Returns fixed text when nothing is thrown, so a missing error fails the caller's comparison.
// Exceptions that are not a GCError pass through and fail the test by themselves.
std::string UncompressError(const std::string& bytes, const std::string& root) {
  try {
    UncompressBytes(bytes, root);
  } catch (const GCError& e) {
    return e.what();
  }
  return "(no error)";
}

// Directory iteration has no defined order, so the paths are sorted; being relative to folder,
// they let two trees in different places be compared directly.
std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    out.push_back(e.path().lexically_relative(folder).string());
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

TEST(FolderArchive, WriterLaysOutRecordsLittleEndian) {
  // The lengths are passed explicitly because the literals contain zero bytes, where a plain C
  // string would end. fb ff ff ff is -5, the negated length of "os.py", and the eight zeros are
  // two leave records. The last literal is split before "a.txt" because a hex escape takes in
  // every hex digit that follows, and 'a' is one.
  std::string expected = std::string("\x03\0\0\0lib", 7) + std::string("\x09\0\0\0python2.7", 13) +
                         std::string("\xfb\xff\xff\xffos.py\x03\0\0\0abc", 16) +
                         std::string(8, '\0') + std::string("\xfb\xff\xff\xff" "a.txt\0\0\0\0", 13);
  EXPECT_EQ(ExampleArchive(), expected);
  // The last byte is the most significant and carries the sign, so the two extremes differ from
  // each other in all four bytes.
  EXPECT_EQ(folder_archive::DecodeInt32("\xff\xff\xff\x7f"), INT32_MAX);
  EXPECT_EQ(folder_archive::DecodeInt32("\x00\x00\x00\x80"), INT32_MIN);
}

TEST(FolderArchive, UnpacksFoldersAndFiles) {
  TempFolder tmp;
  UncompressBytes(ExampleArchive(), tmp.path());  // root given without the final "/"
  ExpectExampleUnpacked(tmp.path());
  EXPECT_EQ(Listing(tmp.path()),
            (std::vector<std::string>{"a.txt", "lib", "lib/python2.7", "lib/python2.7/os.py"}));
}

TEST(FolderArchive, ReplacesExistingFilesAndKeepsExistingFolders) {
  TempFolder tmp;
  fs::create_directories(tmp / "lib/python2.7");
  // Longer than the new "abc", so a file overwritten without being truncated would keep a tail and
  // fail the comparison.
  WriteWholeFile(tmp / "lib/python2.7/os.py", "old content that is longer");
  WriteWholeFile(tmp / "lib/keep.txt", "kept");
  UncompressBytes(ExampleArchive(), tmp.path() + "/");
  ExpectExampleUnpacked(tmp.path());
  EXPECT_EQ(ReadWholeFile(tmp / "lib/keep.txt"), "kept");
}

TEST(FolderArchive, EndsCleanlyWhereLessThanARecordHeaderRemains) {
  TempFolder tmp;
  UncompressBytes("", tmp.path());
  EXPECT_TRUE(Listing(tmp.path()).empty());

  // Cut in the middle of the next record's n: everything before it is unpacked.
  UncompressBytes(ExampleArchive() + std::string("\x05\x00", 2), tmp.path());
  ExpectExampleUnpacked(tmp.path());
  // One byte is less than the four of a record number and counts as the end. UncompressBytes
  // catches nothing, so an error here would fail the test.
  UncompressBytes(std::string("\x01", 1), tmp.path());
}

TEST(FolderArchive, SurvivesShortReadsAndCopiesLargeFilesInPieces) {
  TempFolder tmp;
  std::string big(250000, '\0');
  // 131 and 251 have no common factor, so the pattern repeats only every 251 bytes. That is out of
  // step with power-of-two buffer sizes, and a piece lost, repeated or swapped would show.
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131 % 251);
  std::string bytes = ExampleArchive() + Enter("big") + File("blob.bin", big) + Leave();
  // Chunks of 1 and 3 bytes split every four-byte number across requests, while 4096 splits the
  // large content instead.
  for (size_t chunk : {size_t{1}, size_t{3}, size_t{4096}}) {
    SCOPED_TRACE(chunk);
    std::string root = tmp / ("c" + std::to_string(chunk));
    // Uncompress refuses a root that does not exist, so each one is made beforehand.
    fs::create_directory(root);
    ChunkyBuf buf(bytes, chunk);
    std::istream in(&buf);
    GCIO().Uncompress(in, root);
    ExpectExampleUnpacked(root);
    EXPECT_EQ(ReadWholeFile(root + "/big/blob.bin"), big);
  }
}

TEST(FolderArchive, MissingRootIsRefused) {
  TempFolder tmp;
  // The root is passed without a final slash, but the message shows it with one.
  EXPECT_EQ(UncompressError(ExampleArchive(), tmp / "nowhere"),
            "不存在的解压根目录" + (tmp / "nowhere/"));
  WriteWholeFile(tmp / "plain", "x");
  // A root that exists but is a plain file gets the same refusal as a missing one.
  EXPECT_EQ(UncompressError(ExampleArchive(), tmp / "plain"), "不存在的解压根目录" + (tmp / "plain/"));
  EXPECT_FALSE(Exists(tmp / "nowhere"));

  // An archive file that could not be opened is an error, not an empty archive.
  std::ifstream missing(tmp / "no-such-archive", std::ios::binary);
  EXPECT_THROW(GCIO().Uncompress(missing, tmp.path()), GCError);
}

TEST(FolderArchive, MalformedArchivesRaiseAndKeepWhatWasWritten) {
  struct Case {
    const char* label;
    std::string bytes;
    std::string message;  // prefix of the error text
  };
  // Each archive begins with a complete file, so the loop can check that earlier output survives
  // the error. The two cases with extreme n carry no name bytes at all, yet they must report a
  // name that is too long rather than one cut short, so the length has to be judged before the
  // name is read. INT32_MIN also has no positive counterpart in int32_t, so a plain -n cannot
  // supply its length.
  const Case cases[] = {
      {"leave with empty stack", File("first.txt", "1") + Leave(),
       "folder archive leaves a folder it never entered."},
      {"leave too often", File("first.txt", "1") + Enter("d") + Leave() + Leave(),
       "folder archive leaves a folder it never entered."},
      {"folder name too long", File("first.txt", "1") + Int32Bytes(102401) + std::string(102401, 'a'),
       "folder name is too long."},
      {"file name too long", File("first.txt", "1") + Int32Bytes(-102401) + std::string(102401, 'a'),
       "file name is too long."},
      {"most negative n", File("first.txt", "1") + Int32Bytes(INT32_MIN), "file name is too long."},
      {"largest n", File("first.txt", "1") + Int32Bytes(INT32_MAX), "folder name is too long."},
      {"name cut short", File("first.txt", "1") + Int32Bytes(-8) + "abc",
       "folder archive ends inside a name."},
      {"size cut short", File("first.txt", "1") + Int32Bytes(-1) + "b" + std::string("\x02\x00", 2),
       "folder archive ends inside the size of file"},
      {"content cut short", File("first.txt", "1") + Int32Bytes(-1) + "b" + Int32Bytes(10) + "12",
       "folder archive ends inside file"},
      {"negative size", File("first.txt", "1") + Int32Bytes(-1) + "b" + Int32Bytes(-5),
       "bad file size -5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    TempFolder tmp;
    std::string error = UncompressError(c.bytes, tmp.path());
    // Only the beginning is compared, because some messages continue with details such as the file
    // concerned.
    EXPECT_EQ(error.substr(0, c.message.size()), c.message) << error;
    EXPECT_EQ(ReadWholeFile(tmp / "first.txt"), "1");  // nothing is rolled back
  }
  // A file cut short keeps the bytes that arrived.
  TempFolder tmp;
  // The record promises 10 bytes and delivers 2. The error text is ignored here, since only the
  // partial file matters.
  UncompressError(Int32Bytes(-1) + "b" + Int32Bytes(10) + "12", tmp.path());
  EXPECT_EQ(ReadWholeFile(tmp / "b"), "12");
}

TEST(FolderArchive, NamesThatAreNotOnePlainComponentAreRefused) {
  // Names with a zero byte need an explicit length; without it "a\0b" would become the acceptable
  // name "a".
  const std::string bad_names[] = {"..", ".", "a/b", "/abs", "../up", "a\\b", "..\\up",
                                   std::string("a\0b", 3), std::string("\0", 1)};
  for (const std::string& name : bad_names) {
    for (bool as_folder : {true, false}) {
      SCOPED_TRACE((as_folder ? "folder " : "file ") + name);
      TempFolder tmp;
      std::string root = tmp / "root";
      fs::create_directory(root);
      // Gives "../up" an existing folder to reach, so a name that got through would really write
      // there instead of failing for lack of a target.
      fs::create_directory(tmp / "up");
      // In the folder case the file that follows would land in the wrong place if the name were
      // accepted.
      std::string bytes = as_folder ? Enter(name) + File("escaped.txt", "x") : File(name, "x");
      std::string error = UncompressError(bytes, root);
      // rfind with position 0 can match only at the start, so this is a prefix test.
      EXPECT_EQ(error.rfind(as_folder ? "unsafe folder name" : "unsafe file name", 0), 0u) << error;
      // Nothing was written anywhere: not in the root, not beside it.
      EXPECT_TRUE(Listing(root).empty());
      EXPECT_EQ(Listing(tmp.path()), (std::vector<std::string>{"root", "up"}));
    }
  }
}

TEST(FolderArchive, LinksInsideTheRootDoNotLeadOutOfIt) {
  TempFolder tmp;
  std::string root = tmp / "root";
  fs::create_directories(root);
  fs::create_directories(tmp / "outside");
  WriteWholeFile(tmp / "outside/target.txt", "precious");
  // The names "lib" and "a.txt" are themselves acceptable; the danger lies in what already stands
  // on disk under them, so checking names alone would not stop these writes.
  fs::create_directory_symlink(tmp / "outside", root + "/lib");
  fs::create_symlink(tmp / "outside/target.txt", root + "/a.txt");

  std::string error = UncompressError(Enter("lib") + File("planted.txt", "x"), root);
  EXPECT_EQ(error.rfind("folder archive would leave its root through a link", 0), 0u) << error;
  // Opening a.txt for writing would follow the link and overwrite target.txt, so the last
  // component must be checked as well as the folders.
  error = UncompressError(File("a.txt", "overwritten"), root);
  EXPECT_EQ(error.rfind("folder archive would leave its root through a link", 0), 0u) << error;

  EXPECT_EQ(Listing(tmp / "outside"), (std::vector<std::string>{"target.txt"}));
  EXPECT_EQ(ReadWholeFile(tmp / "outside/target.txt"), "precious");
}

TEST(FolderArchive, WriterRefusesWhatTheReaderWouldRefuse) {
  std::ostringstream out;
  FolderArchiveWriter w(out);
  // An empty name would be written as n = 0, the same four bytes as a leave record, for folders
  // and files alike.
  for (const std::string& name : {std::string(".."), std::string("a/b"), std::string(""),
                                  std::string(102401, 'n')}) {
    EXPECT_THROW(w.EnterFolder(name), GCError) << name.size();
    EXPECT_THROW(w.AddFile(name, "x"), GCError) << name.size();
  }
  EXPECT_THROW(w.LeaveFolder(), GCError);
  w.EnterFolder("open");
  // Finish demands that every entered folder has been left, and "open" has not.
  EXPECT_THROW(w.Finish(), GCError);
  EXPECT_EQ(out.str(), Enter("open"));  // refused records left no bytes behind
}

TEST(FolderArchive, PacksAFolderTreeThatUnpacksToTheSameTree) {
  TempFolder tmp;
  std::string src = tmp / "src";
  fs::create_directories(src + "/lib/python2.7/encodings");
  fs::create_directories(src + "/empty");
  WriteWholeFile(src + "/lib/python2.7/os.py", "import sys\n");
  // A large file beside small ones, so content that needs several reads is covered too.
  WriteWholeFile(src + "/lib/python2.7/encodings/utf_8.py", std::string(300000, 'u'));
  WriteWholeFile(src + "/README", "");
  fs::create_symlink(src + "/README", src + "/README.link");

  std::ostringstream out;
  FolderArchiveWriter w(out);
  // Finish throws while a folder is open, so its success shows that the tree walk left each folder
  // it entered.
  w.AddFolderTree(src);
  w.Finish();

  std::string dst = tmp / "dst";
  fs::create_directory(dst);
  UncompressBytes(out.str(), dst);
  std::vector<std::string> expected = Listing(src);
  // The listing contains folders as well, so "empty" must have its own records although no file
  // lies in it.
  EXPECT_EQ(Listing(dst), expected);
  for (const std::string& rel : expected) {
    if (IsFolder(src + "/" + rel)) continue;
    EXPECT_EQ(ReadWholeFile(dst + "/" + rel), ReadWholeFile(src + "/" + rel)) << rel;
  }
  EXPECT_FALSE(fs::is_symlink(dst + "/README.link"));  // packed as its target's content

  // A link to a file is packed as content, but a link to a folder makes the whole call throw.
  fs::create_directory_symlink(src + "/lib", src + "/lib.link");
  std::ostringstream refused;
  FolderArchiveWriter w2(refused);
  EXPECT_THROW(w2.AddFolderTree(src), GCError);
}
