/*
 * Runs one session of the client, from the command line to the exit status. Options, the input
 * script and a battle record are checked first; then folders are made, the engine singletons are
 * configured and the window is opened, and a failure on the way prints one line to stderr and
 * returns 2. After that control goes either to the battle replay or to the frame loop, which feeds
 * input, runs a frame and hands it to the pictures until a stop condition holds. A signal reaches
 * both through one shared flag.
 */
#include "host/Host.h"

#include <csignal>
#include <memory>
#include <cstdio>
#include <string>

#include "host/BattleReplay.h"
#include "host/DesktopAudio.h"
#include "host/InputScript.h"
#include "host/Options.h"
#include "host/Pictures.h"
#include "host/ScriptRunner.h"
#include "client/boot/GCInit.h"
#include "client/core/GCIO.h"
#include "host/StartScene.h"
#include "platform/audio/AudioMixer.h"
#include "platform/engine/Application.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Input.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Time.h"

#ifndef GC_DEFAULT_RESOURCES_DIR
#define GC_DEFAULT_RESOURCES_DIR "resources"
#endif

namespace {

// Written by the signal handler and read by the frame loop, hence the type: volatile sig_atomic_t
// is what a handler may store to. The battle replay gets its address.
volatile std::sig_atomic_t g_stop_signal = 0;

void OnStopSignal(int) { g_stop_signal = 1; }

void Configure(const HostOptions& o) {
  engine::Application& app = engine::Application::Instance();
  app.persistent_data_path = o.data_dir;
  app.internal_files_path = o.internal_dir;
  app.external_storage_root = o.external_dir;
  app.resources_path = o.resources_dir.empty() ? GC_DEFAULT_RESOURCES_DIR : o.resources_dir;
  app.package_asset_path = o.package_dir;
  app.locale = o.locale;
  app.screen_width = o.screen_width;
  app.screen_height = o.screen_height;
  // A battle replay is always under the virtual clock: the same record gives the same frames.
  bool virtual_clock = o.virtual_clock || !o.battle_file.empty();
  engine::Time::Instance().Configure(virtual_clock ? engine::ClockMode::Virtual : engine::ClockMode::RealTime, o.fps);
}

}  // namespace

int RunHost(int argc, const char* const* argv) {
  std::string program = argc > 0 ? argv[0] : "gcclient";
  HostOptions options;
  std::string error;
  if (!ParseHostOptions(argc, argv, &options, &error)) {
    std::fprintf(stderr, "gcclient: %s\n", error.c_str());
    return 2;
  }
  // Help comes after the whole line has parsed, so --help beside a bad option still prints the
  // error and returns 2.
  if (options.help) {
    std::fputs(HostUsage(program).c_str(), stdout);
    return 0;
  }
  InputScript input;
  if (!options.input_file.empty() && !input.Load(options.input_file, &error)) {
    std::fprintf(stderr, "gcclient: --input %s: %s\n", options.input_file.c_str(), error.c_str());
    return 2;
  }
  // A record that cannot be replayed is refused before anything is created.
  FightRecordFile record;
  if (!options.battle_file.empty() && !FightRecordFile::Load(options.battle_file, &record, &error)) {
    std::fprintf(stderr, "gcclient: --battle %s: %s\n", options.battle_file.c_str(), error.c_str());
    return 2;
  }
  if (!PrepareHostFolders(&options, &error)) {
    std::fprintf(stderr, "gcclient: %s\n", error.c_str());
    return 2;
  }
  Configure(options);
  GCIO::Instance().SetEcho(options.echo);
  // Opened before the run so that an unwritable path ends it here, not after the frames have been
  // drawn.
  if (!options.audio_out.empty() && !engine::AudioMixer::Instance().SetOutputFile(options.audio_out)) {
    std::fprintf(stderr, "gcclient: --audio-out %s: cannot write the file\n", options.audio_out.c_str());
    return 2;
  }

  std::signal(SIGINT, OnStopSignal);
  std::signal(SIGTERM, OnStopSignal);

  Pictures pictures(options);
  if (!pictures.Open(&error)) {
    std::fprintf(stderr, "gcclient: --window: %s\n", error.c_str());
    return 2;
  }

  // The replay's result is the exit status, and nothing below runs for it: no sound device, start
  // scene or input script.
  if (!options.battle_file.empty()) return RunBattleReplay(options, record, pictures, &g_stop_signal);

  // Declared after the window: it closes first, before the window's SDL_Quit.
  std::unique_ptr<DesktopAudio> audio;
  if (options.audio || options.window) {
    audio = DesktopAudio::Open(&error);
    if (!audio && options.audio) {
      std::fprintf(stderr, "gcclient: --audio: %s\n", error.c_str());
      return 2;
    }
    // A window without a sound card still shows its frames.
    if (!audio) std::fprintf(stderr, "gcclient: --window: no sound: %s\n", error.c_str());
  }

  engine::Engine& eng = engine::Engine::Instance();
  engine::Time& time = engine::Time::Instance();
  StartScene scene = BuildStartScene();

  InputPlayer player(std::move(input));
  int started_frame = 0;
  while (!g_stop_signal) {
    // Both limits are tested before a frame: with --frames 100 the loop leaves once FrameCount()
    // reaches 100. Zero means no limit.
    if (options.frames > 0 && time.FrameCount() >= options.frames) break;
    if (options.seconds > 0 && time.RealtimeSinceStartup() >= options.seconds) break;
    // Script input goes in first, then the window's, both ahead of the frame that is to see them.
    player.BeforeFrame(time.FrameCount(), time.RealtimeSinceStartup());
    if (!pictures.PollWindow()) break;
    eng.Frame();
    pictures.AfterFrame(time.FrameCount());
    // Zero stands for not started, so the main script runs once, after the first frame that
    // reports the game as started.
    if (!started_frame && scene.init->IsGameStarted()) {
      started_frame = time.FrameCount();
      if (!options.script_file.empty()) RunMainScript(options.script_file);
    }
  }
  // Read before the extra shutdown frame, so that the summary counts only the loop's frames.
  int frames = time.FrameCount();
  double seconds = time.RealtimeSinceStartup();
  pictures.AtEnd(frames);

  // Destroying the boot object runs the client's shutdown at the end of this last frame.
  engine::Destroy(scene.boot);
  eng.Frame();
  eng.Shutdown();
  engine::AudioMixer::Instance().CloseOutput();
  if (audio)
    std::fprintf(stderr, "gcclient: sound: %lld frames played on the %s driver, %lld dropped\n",
                 static_cast<long long>(audio->FramesQueued()), audio->Driver().c_str(),
                 static_cast<long long>(audio->FramesDropped()));
  audio.reset();

  std::string started = started_frame ? "the game started at frame " + std::to_string(started_frame)
                                      : std::string("the game did not start");
  std::fprintf(stderr, "gcclient: stopped after %d frames (%.2f s); %s; log: %s/gc_output.txt\n",
               frames, seconds, started.c_str(), options.data_dir.c_str());
  return 0;
}
