// The command line of the gcclient host program.
#pragma once

#include <string>
#include <vector>

struct HostOptions {
  std::string data_dir = "./gcdata";
  std::string internal_dir;  // empty: the data folder
  std::string external_dir;  // empty: external storage not mounted
  std::string resources_dir;
  std::string package_dir;
  long frames = 0;       // 0: no frame limit
  double seconds = 0;    // 0: no time limit
  double fps = 60;
  bool virtual_clock = false;
  int screen_width = 1334;
  int screen_height = 750;
  std::string locale;    // empty: the host's locale settings
  std::string input_file;
  std::string script_file;
  bool echo = false;
  std::string audio_out;  // empty: the mix is not written
  bool audio = false;     // play the mix on the sound device (also with --window)
  // Pictures: PNG files of drawn frames in snapshot_dir; with neither every nor at given,
  // of the last frame.
  std::string snapshot_dir;
  long snapshot_every = 0;               // 0: not periodic
  std::vector<long> snapshot_at;         // frame numbers
  std::string dump_scene_file;           // the scene as JSON at the end of the run
  bool window = false;                   // show the frames in a desktop window
  std::string battle_file;               // replay this battle record instead of booting
  bool help = false;
};

// Parses argv into options. On a bad option returns false with a one-line message in error.
bool ParseHostOptions(int argc, const char* const* argv, HostOptions* options, std::string* error);

// Checks the folders the options name and creates the data folder (and nothing else) when
// everything else is usable. On failure returns false with a one-line message and creates
// nothing.
bool PrepareHostFolders(HostOptions* options, std::string* error);

// The text of --help.
std::string HostUsage(const std::string& program);
