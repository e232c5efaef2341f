// FABRIK on plain joint positions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "platform/rig/fabrik.h"
#include "platform/core/random.h"

namespace {

using engine::SolveFabrik;

// Gives one length per bone, so a chain of n joints yields n - 1 entries and a single joint yields
// none. The tests measure before they solve, because SolveFabrik moves the joints in place and a
// later measurement would only compare the result with itself.
std::vector<float> Lengths(const std::vector<glm::vec3>& joints) {
  std::vector<float> lengths;
  for (std::size_t i = 1; i < joints.size(); ++i) lengths.push_back(glm::length(joints[i] - joints[i - 1]));
  return lengths;
}

// Walks the lengths, so `joints` must hold one entry more than `lengths`.
void ExpectLengths(const std::vector<glm::vec3>& joints, const std::vector<float>& lengths) {
  for (std::size_t i = 0; i < lengths.size(); ++i)
    EXPECT_NEAR(glm::length(joints[i + 1] - joints[i]), lengths[i], 2e-6f) << "bone " << i;
}

TEST(FabrikTest, UnreachableTargetLaysTheChainStraightTowardsIt) {
  std::vector<glm::vec3> joints{{0, 0, 0}, {0.3f, 0.1f, 0}, {0.5f, 0.4f, 0.1f}, {0.6f, 0.7f, 0}};
  const auto lengths = Lengths(joints);
  // About 3.74 from the root, while the three bones add up to about 1.02, so no pose can touch it.
  const glm::vec3 target(-3.0f, 1.0f, 2.0f);
  const auto result = SolveFabrik(joints, lengths, target, 1e-3f, 10);
  EXPECT_FALSE(result.reachable);
  EXPECT_EQ(joints[0], glm::vec3(0.0f));
  // The root sits at the origin, so a joint's normalized position is its direction from the root.
  // A dot product of 1 puts it on the line and on the target's side of the root.
  const glm::vec3 toward = glm::normalize(target);
  for (std::size_t i = 1; i < joints.size(); ++i)
    EXPECT_NEAR(glm::dot(glm::normalize(joints[i]), toward), 1.0f, 1e-6f) << "joint " << i << " is on the line";
  ExpectLengths(joints, lengths);
}

// A seeded sweep of reachable targets, each solved from the pose the previous one left.
TEST(FabrikTest, ReachableTargetsAreReachedWithinToleranceKeepingBoneLengths) {
  // The fixed seed repeats the same targets on every run. Both chains draw from this one
  // generator, so changing the first chain's trials also changes the second chain's targets.
  engine::RandomGenerator random(7);
  struct Chain {
    const char* what;
    std::vector<glm::vec3> joints;
  };
  const Chain chains[] = {
      {"two equal bones", {{0, 0, 0}, {0, 0.3f, 0}, {0, 0.6f, 0}}},
      {"three uneven bones", {{0, 0, 0}, {0.5f, 0, 0}, {0.5f, 0.2f, 0}, {0.5f, 0.2f, 0.8f}}},
  };
  for (const Chain& chain : chains) {
    SCOPED_TRACE(chain.what);
    std::vector<glm::vec3> joints = chain.joints;
    const auto lengths = Lengths(joints);
    float total = 0.0f;
    for (float l : lengths) total += l;
    const float tolerance = 1e-3f * total;
    // The chain reaches from its folded span out to its full length.
    const float longest = *std::max_element(lengths.begin(), lengths.end());
    // The other bones together can fold back over the longest one by at most total - longest.
    // Bones of 0.5, 0.2 and 0.8 total 1.5, so the end gets no nearer to the root than 1.6 - 1.5 =
    // 0.1; two equal bones fold right onto it.
    const float nearest = std::max(0.0f, 2.0f * longest - total);
    int capped = 0, iterations = 0;
    const int trials = 500;
    for (int trial = 0; trial < trials; ++trial) {
      glm::vec3 direction;
      // Points outside the unit ball are drawn again, so directions do not crowd towards the
      // cube's corners. Very short ones are dropped too, which keeps the normalize below well
      // conditioned.
      do {
        direction = glm::vec3(random.UnitFloat(), random.UnitFloat(), random.UnitFloat()) * 2.0f - 1.0f;
      } while (glm::length(direction) > 1.0f || glm::length(direction) < 0.1f);
      // Evenly over the reachable volume; right by the root a folded chain converges slowly.
      const float reach = nearest + (total - nearest) * (0.1f + 0.85f * std::cbrt(random.UnitFloat()));
      // The reach stays strictly inside the limits, 0.06 to 0.57 for the equal bones and 0.24 to
      // 1.43 for the uneven ones, which is why every trial may assert `reachable`.
      const glm::vec3 target = chain.joints[0] + glm::normalize(direction) * reach;
      const auto result = SolveFabrik(joints, lengths, target, tolerance, 20);
      ASSERT_TRUE(result.reachable);
      EXPECT_EQ(joints[0], chain.joints[0]) << "the root stays put";
      ExpectLengths(joints, lengths);
      iterations += result.iterations;
      // A solve that used all 20 iterations may have stopped short of the target, so it is counted
      // instead of being held to the tolerance.
      if (result.iterations == 20)
        ++capped;
      else
        EXPECT_LE(glm::length(joints.back() - target), tolerance);
    }
    EXPECT_LT(static_cast<float>(iterations) / trials, 6.0f);
    // 500 / 50 allows at most 9 capped solves for each chain.
    EXPECT_LT(capped, trials / 50) << "nearly every target is reached within the cap";
  }
}

TEST(FabrikTest, StartsFromThePreviousPose) {
  std::vector<glm::vec3> joints{{0, 0, 0}, {0.3f, 0.3f, 0}, {0.6f, 0, 0}};
  const auto lengths = Lengths(joints);
  // Already there: nothing moves.
  const auto still = SolveFabrik(joints, lengths, {0.6f, 0.0f, 0.0f}, 1e-4f, 10);
  // The end joint starts exactly on the target, so the solver has to notice this before its first
  // pass.
  EXPECT_EQ(still.iterations, 0);
  EXPECT_EQ(joints[1], glm::vec3(0.3f, 0.3f, 0.0f));
  // A small move keeps the elbow on the side it bends to; from an elbow bent down, the same
  // target bends it down.
  SolveFabrik(joints, lengths, {0.55f, 0.05f, 0.0f}, 1e-4f, 20);
  // The target can be met in this plane with the elbow at a height of about 0.35 or about -0.30,
  // so the sign shows which of the two poses was chosen.
  EXPECT_GT(joints[1].y, 0.2f);
  // The mirror image of the first chain has the same bone lengths, so `lengths` serves for both.
  std::vector<glm::vec3> down{{0, 0, 0}, {0.3f, -0.3f, 0}, {0.6f, 0, 0}};
  SolveFabrik(down, lengths, {0.55f, 0.05f, 0.0f}, 1e-4f, 20);
  EXPECT_LT(down[1].y, -0.2f);
}

TEST(FabrikTest, DegenerateChainsStayFinite) {
  struct Case {
    const char* what;
    std::vector<glm::vec3> joints;
    std::vector<float> lengths;
    glm::vec3 target;
  };
  // Lengths are written out here because measuring the coincident joints would give zero. The
  // single joint has no bones at all, so it must simply stay where it is.
  const Case cases[] = {
      {"target on the root", {{0, 0, 0}, {0, 0.5f, 0}, {0, 1, 0}}, {0.5f, 0.5f}, {0, 0, 0}},
      {"joints on top of one another", {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, {0.5f, 0.5f}, {0.3f, 0.2f, 0}},
      {"a single joint", {{1, 2, 3}}, {}, {0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto joints = c.joints;
    SolveFabrik(joints, c.lengths, c.target, 1e-4f, 10);
    // Normalizing a zero-length offset would leave NaN or infinity in a joint, and this catches it
    // on each axis.
    for (const auto& j : joints) EXPECT_TRUE(std::isfinite(j.x) && std::isfinite(j.y) && std::isfinite(j.z));
    EXPECT_EQ(joints[0], c.joints[0]);
    for (std::size_t i = 0; i < c.lengths.size(); ++i) EXPECT_NEAR(glm::length(joints[i + 1] - joints[i]), c.lengths[i], 1e-5f);
  }
}

}  // namespace
