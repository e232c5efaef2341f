#pragma once
// A level that plays on real physics, built in code: a floor, five cups of walls with a trigger
// inside, two launchers aimed over the cup row at the character, a board that holds its balls
// away from every trigger, and a character hanging on two ropes with a three-limb ragdoll, a
// trigger around its body and two IK arms with a flat kinematic bat on each hand. The catalogues
// are those of InstallLevelContent with balls and boards that have bodies. Needs a running
// engine with the Bullet backend; no test framework, so that benchmarks can build it too.
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "support/level_fixture.h"

// The layout, in the level's frame: y up, the floor's top at 0, the character facing +z (towards
// the launchers) with its right along +x. Two game constants set the scale: shots leave at 5 u/s,
// which under gravity carries a ball only about 2.5 units on the level, so the launchers stand
// close and above the character; and a tap swings the hand targets to local x = +-3, so each hand
// rests just inside the lane of its launcher and crosses the lane early in the swing, when it is
// fastest.
namespace physical_level {

inline constexpr float kShotSpeed = 5.0f;  // the launchers' fixed shot
inline constexpr float kGravity = 9.81f;   // the world's default

inline constexpr float kBallRadius = 0.15f;
inline constexpr float kBallMass = 0.5f;
inline constexpr float kBallBounce = 0.3f;

// Cups in a row along x, in front of the character and under the shots' flight.
inline constexpr int kCups = 5;
inline constexpr float kCupSpacing = 1.5f;
inline constexpr float kCupRowZ = 1.6f;
inline constexpr float kCupHalfWidth = 0.35f;  // outer
inline constexpr float kCupHeight = 0.6f;
inline constexpr float kCupWall = 0.04f;
// The trigger fills the inside from just above the cup's floor to just below the rim: thick, so
// that a fast ball is seen in several substeps.
inline constexpr glm::vec3 kCupTriggerHalf{0.26f, 0.24f, 0.26f};
inline constexpr float kCupTriggerY = 2.0f * kCupWall + 0.02f + kCupTriggerHalf.y;
inline glm::vec3 CupPosition(int i) { return {kCupSpacing * static_cast<float>(i - kCups / 2), 0.0f, kCupRowZ}; }

// The character: a torso hanging with its centre here; the rest is in the torso's frame.
inline constexpr glm::vec3 kTorsoCentre{0.0f, 2.2f, 0.0f};
inline constexpr glm::vec3 kTorsoHalf{0.3f, 0.5f, 0.2f};
inline constexpr float kTorsoMass = 5.0f;
// Standing limbs are kinematic and push what they touch: they keep 0.1 clear of the torso.
inline constexpr glm::vec3 kHeadCentre{0.0f, 0.8f, 0.0f};
inline constexpr float kHeadRadius = 0.2f;
inline constexpr glm::vec3 kLegCentre{0.15f, -1.1f, 0.0f};  // the right leg; the left is mirrored
inline constexpr float kLegRadius = 0.1f;
inline constexpr float kLegLength = 1.0f;
inline constexpr float kLimbMass = 1.0f;
// The trigger covers torso and head, and stops short of the bats' resting plane.
inline constexpr float kTriggerRadius = 0.55f;
inline constexpr float kTriggerHeight = 2.3f;
inline constexpr glm::vec3 kTriggerCentre{0.0f, 0.1f, 0.0f};

// Ropes from fixed anchors above to hooks on the torso's shoulders. Their authored length is the
// standing length plus the 5 that the level's start takes off, so they start taut.
inline constexpr glm::vec3 kHook{0.25f, 0.5f, 0.0f};                // right; in the torso's frame
inline constexpr glm::vec3 kAnchor{0.6f, kTorsoCentre.y + 2.5f, 0.0f};  // right; in the level's frame
inline constexpr float kRopeShortening = 5.0f;
float StandingRopeLength();

// Arms of two 0.5 bones; the hands rest in front of the chest, 0.1 to each side of the middle.
inline constexpr glm::vec3 kShoulder{0.3f, 0.4f, 0.1f};  // right; the left is mirrored
inline constexpr glm::vec3 kHandRest{0.1f, 0.4f, 1.0f};
inline constexpr float kBoneLength = 0.5f;
// A flat bat whose faces look sideways, along the swing.
inline constexpr glm::vec3 kBatHalf{0.04f, 0.3f, 0.25f};

// Each launcher shoots down its own lane, straight at the character, passing the resting hand of
// its side 0.3 to the outside at hand height: clear of the bat at rest, into the torso without a
// tap. Launcher 0 covers the right lane, launcher 1 the left.
inline constexpr int kLaunchers = 2;
inline constexpr float kLaneX = 0.4f;
inline constexpr float kLauncherZ = 3.0f;
inline constexpr float kLauncherAboveHands = 0.5f;
glm::vec3 SpawnPosition(int launcher);
glm::vec3 ShotDirection(int launcher);

// The board sits behind and above the character, out of every trigger and every shot's path.
inline constexpr glm::vec3 kBoardParent{0.0f, 4.0f, -2.5f};
inline constexpr float kBoardSpacing = 0.5f;

}  // namespace physical_level

// InstallLevelContent's catalogues, with ball templates and boards made for physics.
LevelContent InstallPhysicalLevelContent(bool registerBalls = false);
// Puts `perColour` balls of every colour in the pool, as the game's pools start.
void FillBallPools(LevelContent& content, int perColour);

// A ball with a dynamic body of `mass` and the level's bounce, and a sphere collider. `velocity`
// is what a new instance starts with.
engine::Template<BallBehaviour> MakePhysicalBallTemplate(BallColor color, const std::string& name,
                                                         float mass = physical_level::kBallMass,
                                                         const glm::vec3& velocity = glm::vec3(0.0f));
engine::Template<BallBoardBehaviour> MakePhysicalBoardTemplate(int slots, const std::string& name);
engine::Template<LevelBehaviour> MakePhysicalLevelTemplate(const std::string& name = "physical level");

// The level's parts, with what physics moves.
struct PhysicalLevelParts : LevelParts {
  engine::Ref<engine::RigidBody> torso;
  std::vector<engine::Ref<engine::RigidBody>> limbs;  // head, right leg, left leg
  engine::Ref<engine::IKChain> rightArm;
  engine::Ref<engine::IKChain> leftArm;
  engine::Ref<engine::Collider> rightBat;
  engine::Ref<engine::Collider> leftBat;
};
PhysicalLevelParts PhysicalPartsOf(LevelBehaviour& level);
