// `gcpack machine-info`: the developers' machine-info file, a tab table whose body has one
// row per device: device id (or "Android" for the default row of development builds),
// machine id, machine name, game operator, game logic, game world, language, update server
// host:port, log tool host (empty to leave the client's unchanged). Head and tail are empty.
#pragma once

namespace gcpack {

int MachineInfoMain(int argc, char** argv);

}  // namespace gcpack
