#pragma once
// The gameplay HUD: the manager that makes and drops its widgets by type on request
// (messages of type 2) and the widgets, each a game object over 2D sprites and texts that
// learns what to show from broadcast messages and the PlayerState. Game thread only; the
// layout is in points of the 320 x 480 screen. A file per widget.
#include "game/play/hud/HudWidget.h"
#include "game/play/hud/StrumPadHud.h"
#include "game/play/hud/SongProgressMeter.h"
#include "game/play/hud/PauseButtonHud.h"
#include "game/play/hud/StarPowerHud.h"
#include "game/play/hud/ScoreDisplay.h"
#include "game/play/hud/MultiplierMeter.h"
#include "game/play/hud/PracticeNotesHitCounter.h"
#include "game/play/hud/HudMessageTable.h"
#include "game/play/hud/HudMessageSelector.h"
#include "game/play/hud/HudMessageWidget.h"
#include "game/play/hud/SustainSparkEffect.h"
#include "game/play/hud/TouchTracerEffect.h"
#include "game/play/hud/HudManager.h"
