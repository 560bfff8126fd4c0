/*
 * Fills HostOptions from the command line and gets the folders it names ready. ParseHostOptions()
 * looks only at text: syntax, ranges and options that need one another. PrepareHostFolders() then
 * checks the disk, and expects options that have already been parsed. It collects the missing
 * writable folders in one list, which later checks treat as if the folders were there, and creates
 * them once all checks have passed. Both functions stop at the first problem, put one message in
 * error and return false.
 */
#include "host/Options.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// stat() follows symbolic links, so a link to a folder counts as one. A path that cannot be
// examined gives false, the same as one that is absent.
bool IsDirectory(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Works on the text alone: "shots" gives ".", "/tmp" gives "/", and "/tmp/try/shots" gives
// "/tmp/try". A trailing slash has to be removed by the caller, since "/tmp/try/" would give the
// folder itself.
std::string ParentOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

// Accepts the text only if strtol() uses all of it, so "12x" fails. errno is cleared first because
// strtol() sets it on overflow but does not reset it on success. On failure out keeps its old
// value.
bool ParseLong(const std::string& text, long* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  long v = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0') return false;
  *out = v;
  return true;
}

bool ParseDouble(const std::string& text, double* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  errno = 0;
  double v = std::strtod(text.c_str(), &end);
  // "nan" has to be stopped here: comparisons with it are false, so it would pass the range tests
  // on --seconds and --fps.
  if (errno != 0 || *end != '\0' || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

bool ParseScreen(const std::string& text, int* w, int* h) {
  size_t x = text.find('x');
  if (x == std::string::npos) return false;
  long lw = 0, lh = 0;
  if (!ParseLong(text.substr(0, x), &lw) || !ParseLong(text.substr(x + 1), &lh)) return false;
  // The range is tested while the values are still long, so the casts to int below cannot lose
  // anything.
  if (lw < 1 || lh < 1 || lw > 16384 || lh > 16384) return false;
  *w = static_cast<int>(lw);
  *h = static_cast<int>(lh);
  return true;
}

bool ValidLocale(const std::string& l) {
  // ll-CC: two or three lower-case letters, "-", two upper-case letters.
  size_t dash = l.find('-');
  // A missing dash gives npos, which fails here too. For "zh-CN" the dash is at 2 and the size
  // must be 5.
  if (dash != 2 && dash != 3) return false;
  if (l.size() != dash + 3) return false;
  for (size_t i = 0; i < dash; ++i)
    if (l[i] < 'a' || l[i] > 'z') return false;
  for (size_t i = dash + 1; i < l.size(); ++i)
    if (l[i] < 'A' || l[i] > 'Z') return false;
  return true;
}

// Folders that passed their checks and are created once every option is usable.
using NewFolders = std::vector<std::string>;

// Gives folder names the one form in which they are stored and looked up in NewFolders:
// "/tmp/try//" becomes "/tmp/try". The size test keeps the root "/" from becoming empty.
std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// A folder that is there or is about to be made: "--data /tmp/try --snapshot /tmp/try/shots"
// on a fresh machine is the common case.
bool IsOrWillBeFolder(const std::string& path, const NewFolders& made) {
  return IsDirectory(path) ||
         std::find(made.begin(), made.end(), WithoutTrailingSlash(path)) != made.end();
}

// Making an entry in a folder takes both write and search permission, hence the two flags. A
// folder on the list does not exist yet, so access() fails for it and the list decides.
bool WritableOrNew(const std::string& folder, const NewFolders& made) {
  return ::access(folder.c_str(), W_OK | X_OK) == 0 ||
         std::find(made.begin(), made.end(), WithoutTrailingSlash(folder)) != made.end();
}

// A folder the client must be able to write into: an existing writable folder, or a new one
// whose parent is a writable folder (or one of the new folders before it).
bool CheckWritableFolder(const std::string& option, const std::string& path, NewFolders* made,
                         std::string* error) {
  if (Exists(path)) {
    if (!IsDirectory(path)) {
      *error = option + " " + path + ": not a folder";
      return false;
    }
    if (::access(path.c_str(), W_OK | X_OK) != 0) {
      *error = option + " " + path + ": folder is not writable";
      return false;
    }
    return true;
  }
  // With --data /tmp/try and --snapshot /tmp/try/shots, both new, the first call lists "/tmp/try",
  // and the second finds that parent on the list although it is not on disk yet.
  std::string parent = ParentOf(WithoutTrailingSlash(path));
  if (!IsOrWillBeFolder(parent, *made)) {
    *error = option + " " + path + ": parent folder " + parent + " does not exist";
    return false;
  }
  if (!WritableOrNew(parent, *made)) {
    *error = option + " " + path + ": cannot create it in " + parent;
    return false;
  }
  // Only noted here. A new parent must already be on the list for this line to be reached, so the
  // list runs from parents to children.
  made->push_back(WithoutTrailingSlash(path));
  return true;
}

// A file the client writes at the end of its run: in a folder that is there or is new.
bool CheckWritableFile(const std::string& path, const NewFolders& made) {
  std::string parent = ParentOf(path);
  // The list counts here as well, so the file may go into a folder that this same run is going to
  // create.
  return !IsDirectory(path) && IsOrWillBeFolder(parent, made) && WritableOrNew(parent, made);
}

bool CheckReadableFolder(const std::string& option, const std::string& path, std::string* error) {
  if (!IsDirectory(path)) {
    *error = option + " " + path + ": no such folder";
    return false;
  }
  // Read permission lets the folder be listed, search permission lets the files in it be opened.
  if (::access(path.c_str(), R_OK | X_OK) != 0) {
    *error = option + " " + path + ": folder is not readable";
    return false;
  }
  return true;
}

}  // namespace

// The defaults quoted here are plain text, so a changed default or a new option has to be entered
// by hand.
std::string HostUsage(const std::string& program) {
  return "Usage: " + program + " [options]\n"
         "Runs the gcclient game client headless: boots the client, runs frames and shuts down\n"
         "cleanly on SIGINT, SIGTERM or its stop condition (exit status 0; 2 on a bad option).\n"
         "\n"
         "Folders:\n"
         "  --data DIR         persistent data folder: log, marker files, scripts (default ./gcdata;\n"
         "                     created if missing, its parent must exist)\n"
         "  --internal DIR     the app's internal files folder (default: the data folder)\n"
         "  --external DIR     root of shared external storage (default: not mounted)\n"
         "  --resources DIR    built-in resources (default: the build's resources folder)\n"
         "  --package DIR      files shipped inside the application package, e.g. start.mp4\n"
         "                     (default: none)\n"
         "Running:\n"
         "  --frames N         stop after N frames\n"
         "  --seconds S        stop after S seconds of client time\n"
         "  --fps F            target frame rate (default 60)\n"
         "  --virtual-clock    advance time by exactly one frame step per frame, without sleeping\n"
         "                     (fast, repeatable runs)\n"
         "  --screen WxH       screen size in pixels (default 1334x750)\n"
         "  --locale ll-CC     device language and country (default: from LANG/LC_ALL)\n"
         "  --input FILE       timed input script; one event per line:\n"
         "                       TIME focus on|off     TIME key escape|back\n"
         "                       TIME touch down|move|up FINGER X Y   (pixels from bottom-left)\n"
         "                       TIME wheel DELTA [X Y]\n"
         "                     TIME is seconds (1.5) or a frame number (f90); # starts a comment\n"
         "  --script FILE      once the services have started, run FILE (Python 2.7) in the\n"
         "                     embedded interpreter as the main module\n"
         "  --echo             also write every line of the log to standard error, as it is\n"
         "                     written (what the scripts print goes to the log)\n"
         "  --audio-out FILE   write everything the mixer plays to FILE (16-bit stereo WAV)\n"
         "  --audio            play what the mixer plays on the sound device (SDL2); --window\n"
         "                     does too\n"
         "Pictures:\n"
         "  --snapshot DIR     write PNG pictures of drawn frames into DIR (created if missing):\n"
         "                     frame_NNNNNN.png; the last frame unless one of these is given\n"
         "  --snapshot-every N a picture every N frames\n"
         "  --snapshot-at N,M  pictures of frames N, M, ...\n"
         "  --dump-scene FILE  at the end of the run, write the scene tree as JSON to FILE\n"
         "  --window           show the frames in a desktop window (SDL2): the left button is\n"
         "                     finger 0, with Ctrl held a second finger mirrored about the\n"
         "                     centre (pinch), the wheel is the wheel, Escape the back key\n"
         "  --help             show this text\n";
}

// Reads from left to right and writes into o as it goes, so a repeated option replaces its earlier
// value, and after a failure o may be partly filled. No file or folder is touched here.
bool ParseHostOptions(int argc, const char* const* argv, HostOptions* o, std::string* error) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    std::string value;
    size_t eq = arg.find('=');
    // Splits at the first "=", so --data=/tmp/a=b gives the value "/tmp/a=b". Otherwise the value
    // is the next argument.
    bool inline_value = arg.rfind("--", 0) == 0 && eq != std::string::npos;
    if (inline_value) {
      value = arg.substr(eq + 1);
      arg = arg.substr(0, eq);
    }
    // Fetches the value of the current option. Taking it from the next argument advances i, so
    // that the loop does not read the value as an option.
    auto take = [&](std::string* out) {
      if (inline_value) {
        *out = value;
      } else if (i + 1 < argc) {
        *out = argv[++i];
      } else {
        *error = arg + " needs a value";
        return false;
      }
      // Empty values are refused in both forms because an empty string in HostOptions means that
      // the option was not given.
      if (out->empty()) {
        *error = arg + " needs a value";
        return false;
      }
      return true;
    };
    std::string v;
    if (arg == "--help" || arg == "-h") {
      o->help = true;
    } else if (arg == "--echo") {
      o->echo = true;
    } else if (arg == "--virtual-clock") {
      o->virtual_clock = true;
    } else if (arg == "--window") {
      o->window = true;
    } else if (arg == "--audio") {
      o->audio = true;
    } else if (arg == "--snapshot") {
      if (!take(&o->snapshot_dir)) return false;
    } else if (arg == "--dump-scene") {
      if (!take(&o->dump_scene_file)) return false;
    } else if (arg == "--snapshot-every") {
      if (!take(&v)) return false;
      if (!ParseLong(v, &o->snapshot_every) || o->snapshot_every < 1) {
        *error = "--snapshot-every " + v + ": expected a whole number of frames, at least 1";
        return false;
      }
    } else if (arg == "--snapshot-at") {
      if (!take(&v)) return false;
      // A second --snapshot-at replaces the first list instead of adding to it.
      o->snapshot_at.clear();
      size_t start = 0;
      while (true) {
        size_t comma = v.find(',', start);
        long frame = 0;
        // For "5,12" the first piece is "5"; then start is 2 and comma is npos, and substr() cuts
        // the oversized length to the end, giving "12". An empty piece, as in "5,,9" or "5,",
        // fails in ParseLong().
        if (!ParseLong(v.substr(start, comma - start), &frame) || frame < 1) {
          *error = "--snapshot-at " + v + ": expected frame numbers from 1, separated by commas";
          return false;
        }
        o->snapshot_at.push_back(frame);
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
    } else if (arg == "--data") {
      if (!take(&o->data_dir)) return false;
    } else if (arg == "--internal") {
      if (!take(&o->internal_dir)) return false;
    } else if (arg == "--external") {
      if (!take(&o->external_dir)) return false;
    } else if (arg == "--resources") {
      if (!take(&o->resources_dir)) return false;
    } else if (arg == "--package") {
      if (!take(&o->package_dir)) return false;
    } else if (arg == "--input") {
      if (!take(&o->input_file)) return false;
    } else if (arg == "--script") {
      if (!take(&o->script_file)) return false;
    } else if (arg == "--audio-out") {
      if (!take(&o->audio_out)) return false;
    } else if (arg == "--locale") {
      if (!take(&o->locale)) return false;
      if (!ValidLocale(o->locale)) {
        *error = "--locale " + o->locale + ": expected language-COUNTRY, e.g. zh-CN";
        return false;
      }
    } else if (arg == "--frames") {
      if (!take(&v)) return false;
      // Zero is refused because the frame loop takes it as no limit.
      if (!ParseLong(v, &o->frames) || o->frames < 1) {
        *error = "--frames " + v + ": expected a whole number of frames, at least 1";
        return false;
      }
    } else if (arg == "--seconds") {
      if (!take(&v)) return false;
      if (!ParseDouble(v, &o->seconds) || o->seconds <= 0) {
        *error = "--seconds " + v + ": expected a number of seconds above 0";
        return false;
      }
    } else if (arg == "--fps") {
      if (!take(&v)) return false;
      if (!ParseDouble(v, &o->fps) || o->fps < 1 || o->fps > 1000) {
        *error = "--fps " + v + ": expected a frame rate from 1 to 1000";
        return false;
      }
    } else if (arg == "--screen") {
      if (!take(&v)) return false;
      if (!ParseScreen(v, &o->screen_width, &o->screen_height)) {
        *error = "--screen " + v + ": expected WIDTHxHEIGHT in pixels, e.g. 1334x750";
        return false;
      }
    } else {
      *error = "unknown option " + arg + " (see --help)";
      return false;
    }
  }
  // Tested after the loop, so that --snapshot may stand before or after the options that need it.
  if ((o->snapshot_every > 0 || !o->snapshot_at.empty()) && o->snapshot_dir.empty()) {
    *error = std::string(o->snapshot_every > 0 ? "--snapshot-every" : "--snapshot-at") +
             " needs --snapshot DIR";
    return false;
  }
  return true;
}

// Checks everything first and creates afterwards, so a failed check leaves the disk as it was. The
// order of the checks matters: a new folder may lie inside one checked before it, so --snapshot
// can be inside a new --data folder but not the other way round.
bool PrepareHostFolders(HostOptions* o, std::string* error) {
  NewFolders made;
  if (!CheckWritableFolder("--data", o->data_dir, &made, error)) return false;
  if (!o->internal_dir.empty() && !CheckWritableFolder("--internal", o->internal_dir, &made, error))
    return false;
  if (!o->external_dir.empty() && !CheckReadableFolder("--external", o->external_dir, error))
    return false;
  if (!o->resources_dir.empty() && !CheckReadableFolder("--resources", o->resources_dir, error))
    return false;
  if (!o->package_dir.empty() && !CheckReadableFolder("--package", o->package_dir, error))
    return false;
  if (!o->snapshot_dir.empty() && !CheckWritableFolder("--snapshot", o->snapshot_dir, &made, error))
    return false;
  // The output files come after the folder checks because they may lie in any of the new folders,
  // including the one for snapshots.
  if (!o->audio_out.empty()) {
    if (!CheckWritableFile(o->audio_out, made)) {
      *error = "--audio-out " + o->audio_out + ": its folder is missing or not writable";
      return false;
    }
  }
  if (!o->dump_scene_file.empty()) {
    if (!CheckWritableFile(o->dump_scene_file, made)) {
      *error = "--dump-scene " + o->dump_scene_file + ": cannot write a file there";
      return false;
    }
  }
  // Opening the file is the test; the stream closes at the end of each pass. The pointer
  // comparison below picks the option name for the message.
  for (const std::string* file : {&o->input_file, &o->script_file}) {
    if (file->empty()) continue;
    std::ifstream in(*file);
    if (!in) {
      *error = std::string(file == &o->input_file ? "--input " : "--script ") + *file +
               ": cannot read the file";
      return false;
    }
  }
  // Everything is usable: only now create what is missing, parents first.
  for (const std::string& dir : made) {
    // Two options may name the same new folder, which then is on the list twice; the second entry
    // is skipped here.
    if (IsDirectory(dir)) continue;
    // mkdir() makes a single level, so it relies on parents coming first. The process umask can
    // take bits away from 0755. If a later folder fails, the ones already made stay.
    if (::mkdir(dir.c_str(), 0755) != 0) {
      *error = dir + ": cannot create the folder: " + std::strerror(errno);
      return false;
    }
  }
  return true;
}
