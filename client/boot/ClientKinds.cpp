/*
 * Registers the bundle kinds by calling each module's own registration, platform kinds before the
 * client's.
 */
#include "client/boot/ClientKinds.h"

#include <mutex>

#include "client/assets/GCAutoDestruct.h"
#include "client/battle/FightOperations.h"
#include "client/worldmap/WorldMapPreview.h"
#include "platform/assets/TypeRegistry.h"
#include "platform/render/RenderKinds.h"
#include "platform/skeleton/SkeletonAsset.h"
#include "platform/ui/UIKinds.h"

void RegisterClientKinds() {
  engine::RegisterRenderKinds();
  skeleton::RegisterSkeletonKinds();
  ui::RegisterUIKinds();
  static std::once_flag once;
  // Only this registration is limited to one run here; the others repeat with each call, and the
  // FightWrapper constructor calls RegisterFightKinds too.
  std::call_once(once, [] {
    // Effects and floating numbers that remove themselves after a while.
    engine::TypeRegistry::Instance()
        .RegisterComponent<GCAutoDestruct>("GCAutoDestruct")
        .Field("time", &GCAutoDestruct::time);
  });
  RegisterWorldMapKinds();
  RegisterFightKinds();
}
