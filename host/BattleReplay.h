// gcclient --battle RECORD: replays a battle record file (client/battle/FightRecordFile.h)
// headless under the virtual clock, without the boot, the interpreter or any server, so that a
// designer can look at a battle without the game around it.
//
// The record's scene bundle is loaded (or, without one, a bare stage and a camera are made),
// its registries and calls are handed to FightWrapper, and the stage plays from PlayStart
// until the end callback, writing one line per callback to standard output:
//
//   FRAME NAME ARGS...      e.g. "12 set_team_hp 4 438", "130 skill_show -4|12|1|4|3"
//
// FRAME is the engine's frame count, the numbers --snapshot-at takes; NAME is the callback's
// name without "_delegate". The log goes to gc_output.txt in the data folder as usual.
// Exit status 0 when the battle ended, 1 when the record is faulty (the log says where) or
// the battle did not end within the frame limit.
#pragma once

#include <csignal>

#include "client/battle/FightRecordFile.h"

struct HostOptions;
class Pictures;

// Runs the replay with the engine configured and the pictures opened; returns the exit status.
// A replay stops early, as not ended, once *stop is set (SIGINT, SIGTERM).
int RunBattleReplay(const HostOptions& options, const FightRecordFile& record, Pictures& pictures,
                    const volatile std::sig_atomic_t* stop);
