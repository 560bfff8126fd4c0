#include "client/boot/GCInit.h"

#include <sys/stat.h>

#include "client/animation/FreeAnimation.h"
#include "client/assets/GCAudio.h"
#include "client/assets/GCAuto.h"
#include "client/assets/GCPrefab.h"
#include "client/assets/GCVideo.h"
#include "client/boot/ClientKinds.h"
#include "client/config/GCHelp.h"
#include "client/config/GCHiddenRule.h"
#include "client/config/GCUpdate.h"
#include "client/config/OSWrapper.h"
#include "client/core/Failure.h"
#include "client/core/FileContent.h"
#include "client/core/GCASync.h"
#include "client/core/GCIO.h"
#include "client/core/GCTime.h"
#include "client/core/TouchInput.h"
#include "client/core/UIRootTouchHandler.h"
#include "client/net/GCNet.h"
#include "client/netlog/GCIONetLog.h"
#include "client/script/GCPython.h"
#include "client/worldmap/TemplateSource.h"
#include "platform/assets/Asset.h"
#include "platform/audio/SndfileLibrary.h"
#include "platform/engine/Application.h"
#include "platform/engine/CurlLibrary.h"
#include "platform/engine/PackageFiles.h"
#include "platform/engine/Scene.h"
#include "platform/render/TextLayout.h"

namespace {

constexpr const char* kFirstRunMarker = "play_cg.json";
constexpr const char* kOpeningVideo = "start.mp4";

void DestroyIfPresent(const char* name) {
  if (auto go = engine::Scene::Instance().Find(name)) engine::Destroy(go.get());
}

}  // namespace

void GCInit::Start() {
  GCGuard([&] {
    // The login music plays from the first frame: its library loads beside the boot from
    // here, done before the interpreter starts. Loaded by the music's own thread, beside the
    // interpreter's start, it slowed that start by about 2 ms.
    engine::PreloadSndfileLibrary();
    sound_library_loading_ = true;
    engine::DontDestroyOnLoad(game_object());
    AttachNetLog();  // the remote log channel and the warning filter see the log's first line
    GCIO::Instance().StartFileLog();
    RegisterClientKinds();  // before any bundle is read
    if (!NeedPlayGCVideoOnce() || !PlayGCVideo()) StartGame();
  });
}

bool GCInit::NeedPlayGCVideoOnce() {
  bool due = false;
  GCGuard([&] {
    std::string path = GCIO::Instance().GetExistFolderFilePath(kFirstRunMarker);
    struct stat st;
    if (::stat(path.c_str(), &st) == 0) return;
    std::string error = ReplaceFileContent(path, "");
    if (!error.empty()) throw GCError("[GCInit] cannot create the first-run marker: " + error);
    due = true;
  });
  return due;
}

// A first start where the opening video cannot even be set up would otherwise wait for a
// video end that never comes, and the game would never start: report the failure instead.
bool GCInit::PlayGCVideo() {
  return GCGuard([&] {
    auto player = engine::Scene::Instance().Find("VideoPlayer");
    if (!player) throw GCError("[GCInit::PlayGCVideo] no scene object VideoPlayer");
    com_video = player->GetComponent<GCVideo>();
    if (!com_video) throw GCError("[GCInit::PlayGCVideo] VideoPlayer has no video component");
    com_video->play_end_callback +=
        GCDelegate::EmptyDelegate::Bind(this, &GCInit::OnStatVideoPlayEnd);
    try {
      if (!com_video->PlayVideo(kOpeningVideo))
        throw GCError("[GCInit::PlayGCVideo] VideoPlayer cannot play " + std::string(kOpeningVideo));
    } catch (...) {
      com_video->play_end_callback -=
          GCDelegate::EmptyDelegate::Bind(this, &GCInit::OnStatVideoPlayEnd);
      com_video.reset();
      throw;
    }
  });
}

void GCInit::OnStatVideoPlayEnd() {
  if (com_video)
    com_video->play_end_callback -=
        GCDelegate::EmptyDelegate::Bind(this, &GCInit::OnStatVideoPlayEnd);
  StartGame();
}

void GCInit::StartGame() {
  if (game_started_) return;
  game_started_ = true;
  GCGuard([&] {
    engine::Application::Instance().sleep_timeout = engine::kSleepTimeoutNeverSleep;
    DeleteGCVideo();
    DeleteSkipButton();
    PlayLoginMusic();
    // The world map's templates come through the template manager from here on.
    worldmap::SetTemplateLoader([](const std::string& path) -> std::shared_ptr<engine::GameObject> {
      auto t = engine::AssetCast<engine::TemplateAsset>(GCPrefab::Instance().LoadPrefab(path));
      return t ? t->root : nullptr;
    });
    // March line troops glide on the shared free animation.
    InstallTroopMotion();
    // The input hub listens to new fingers and UI events from here on.
    GCHelp::Instance().SetBuildConstants(GCAuto::package_compile_time, GCAuto::pacakge_release_number);
    GCHiddenRule::Instance().Init();
    OSWrapper::Instance().Init();
    engine::PackageFiles::Init();
    GCTime::Instance().Start();
    GCUpdate::Instance().SendJoinStep(10);
    GCPython::Instance().Start();
    // The update flow fetches at once and the boot panel shows text in its first frames: the
    // HTTP library and then the text layout (libraries, fonts, glyph atlas) are built on one
    // thread of its own beside the first requests. Not earlier, and not on two threads: while
    // a library loads, no other load and no new thread can start, the interpreter's included.
    engine::PreloadCurlLibrary([] { engine::TextLayout::Instance(); });
    GCNet::Instance().Start();
    GCUpdate::Instance().Start();
    ui::GRoot::inst().EnsureStage();
    TouchInput::SetHandler(std::make_shared<UIRootTouchHandler>(), 0);
  });
}

void GCInit::DeleteGCVideo() {
  GCGuard([&] {
    if (com_video) com_video->UnloadVideo();
  });
}

void GCInit::DeleteSkipButton() {
  GCGuard([&] {
    DestroyIfPresent("Canvas");
    DestroyIfPresent("EventSystem");
  });
}

void GCInit::PlayLoginMusic() {
  GCGuard([&] {
    auto player = engine::Scene::Instance().Find(GCAudio::kObjectName);
    if (!player) return;
    if (auto audio = player->GetComponent<GCAudio>()) audio->PlayLoginMusic();
  });
}

void GCInit::Update() {
  GCGuard([&] {
    GCTime::Instance().Update();
    GCHelp::Instance().AndroidBtnClick();
  });
}

void GCInit::OnApplicationFocus(bool focus) {
  GCGuard([&] { GCTime::Instance().OnApplicationFocus(focus); });
}

void GCInit::OnDestroy() {
  // A run that ends within its first frames waits here for the loads started at boot, so
  // that nothing is still loading while the process winds down.
  if (sound_library_loading_) engine::LoadSndfileLibrary(nullptr);
  if (game_started_) {
    engine::LoadCurlLibrary(nullptr);
    engine::TextLayout::Instance();
  }
  GCASync::Instance().Stop();
  GCNet::Instance().Stop();
  GCPrefab::Instance().Stop();
  GCPython::Instance().Stop();
  GCIO::Instance().Stop();
}
