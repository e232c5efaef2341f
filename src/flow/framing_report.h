#pragma once
// How the level in play sits on a screen of a given shape, measured on the camera as framed:
// whether all of it is in view clear of the UI's top bar, and how much of the screen it takes.
#include <optional>
#include <string>
#include <vector>

namespace engine {
class Engine;
}

struct FramingFigures {
  // Every launcher's mouth, cup, the character with its hands swung out, and the board are in
  // view, clear of the screen's edges and below the UI's top bar.
  bool inside = false;
  float widthShare = 0.0f;      // the play's width over the screen's
  float floorShare = 0.0f;      // the height below the lowest cup over the screen's
  float characterShare = 0.0f;  // the hanging character's height over the screen's
};

struct ScreenShape {
  std::string name;
  float aspect = 1.0f;  // width over height
};

// The shapes the framing is held to: tall phones to a landscape window.
const std::vector<ScreenShape>& FramingShapes();

// Frames the level in play for a screen of `aspect` and measures it there, then gives the screen
// its own size back (and frames for it again). None when no level is in play.
std::optional<FramingFigures> MeasureFraming(engine::Engine& engine, float aspect);
