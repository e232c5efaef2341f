#pragma once
// Recording a run and playing it again, all of it: the file (flow/replay_file.h), the state hash
// (flow/state_hash.h), the starting progress (flow/progress_snapshot.h), the recorder, the player
// and the window's kept runs (flow/kept_replays.h).
#include "flow/kept_replays.h"
#include "flow/progress_snapshot.h"
#include "flow/replay_file.h"
#include "flow/replay_player.h"
#include "flow/replay_recorder.h"
#include "flow/state_hash.h"
