// Profile-likelihood intervals: where the fit is linear they are the curvature's; at a bound
// they stop there; over many data sets they cover the truth as often as they say.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "depth_as_spectrum.h"
#include "fit/fit.h"

namespace tarvex {
namespace {

constexpr std::size_t kThickness = 0, kConcentration = 1, kSigma = 2, kBackground = 3;

// The background adds to every point: the likelihood is all but quadratic in it, and its
// profile interval is the curvature's ± one and two uncertainties.
TEST(ProfileInterval, OfALinearParameterIsTheCurvatureInterval) {
  const LayeredFitProblem pr = DepthAsSpectrum::problem(3);
  LayeredFit fit(pr);
  const LayeredFitResult best = fit.run();
  ASSERT_TRUE(best.report.done);
  const ProfileInterval p = profileInterval(pr, best, kBackground);
  EXPECT_EQ(p.name, "Background");
  const double s = p.uncertainty;
  ASSERT_GT(s, 0.0);
  EXPECT_NEAR(p.lower68, p.best - s, 0.03 * s);
  EXPECT_NEAR(p.upper68, p.best + s, 0.03 * s);
  EXPECT_NEAR(p.lower95, p.best - 2 * s, 0.08 * s);
  EXPECT_NEAR(p.upper95, p.best + 2 * s, 0.08 * s);
  EXPECT_FALSE(p.lower68AtBound || p.upper68AtBound || p.lower95AtBound || p.upper95AtBound);
  EXPECT_LE(p.fits, kMaxProfileFits);
  // The profile drawn: increasing values, the best one at no rise, rises above 4 at the ends.
  ASSERT_GE(p.profile.size(), 5u);
  for (std::size_t i = 1; i < p.profile.size(); ++i)
    EXPECT_LT(p.profile[i - 1].first, p.profile[i].first);
  EXPECT_GE(p.profile.front().second, 3.9);
  EXPECT_GE(p.profile.back().second, 3.9);
  const std::string text = profileIntervalsText({p});
  EXPECT_NE(text.find("Background: "), std::string::npos) << text;
}

// A concentration bounded just above its best value: the upper ends stop at the bound and say
// so; the lower ones are found as usual.
TEST(ProfileInterval, StopsAtABound) {
  LayeredFitProblem pr = DepthAsSpectrum::problem(3);
  LayeredFitResult best = LayeredFit(pr).run();
  ASSERT_TRUE(best.report.done);
  const double c = best.report.values[kConcentration].value;
  const double s = best.report.values[kConcentration].uncertainty;
  pr.model.layers[0].concentration[0].upper = c + 0.5 * s;
  best = LayeredFit(pr).run();
  ASSERT_TRUE(best.report.done);
  const ProfileInterval p = profileInterval(pr, best, kConcentration);
  EXPECT_EQ(p.upper68, c + 0.5 * s);
  EXPECT_TRUE(p.upper68AtBound);
  EXPECT_EQ(p.upper95, c + 0.5 * s);
  EXPECT_TRUE(p.upper95AtBound);
  EXPECT_FALSE(p.lower68AtBound);
  EXPECT_LT(p.lower68, p.best);
  EXPECT_LT(p.lower95, p.lower68);
  EXPECT_THROW(profileInterval(pr, best, 9), std::invalid_argument);
}

// Over many seeded data sets the profile intervals of every parameter, the edge width's
// included (the least linear), hold the truth 68 % and 95 % of the time.
TEST(ProfileInterval, CoversTheTruthAsOftenAsItSays) {
  const double truth[] = {40.0, 0.8, 3.0, 5.0};
  constexpr int kSets = 60;  // about 4000 fits
  int in68[4] = {}, in95[4] = {};
  for (int seed = 1; seed <= kSets; ++seed) {
    const LayeredFitProblem pr = DepthAsSpectrum::problem(static_cast<unsigned>(100 + seed));
    const LayeredFitResult best = LayeredFit(pr).run();
    ASSERT_TRUE(best.report.done) << seed;
    for (std::size_t j = 0; j < 4; ++j) {
      const ProfileInterval p = profileInterval(pr, best, j);
      in68[j] += p.lower68 <= truth[j] && truth[j] <= p.upper68;
      in95[j] += p.lower95 <= truth[j] && truth[j] <= p.upper95;
    }
  }
  for (std::size_t j = 0; j < 4; ++j) {
    // Binomial spread of 60 sets: 6 % at 68 %, 3 % at 95 %; two of them allowed.
    EXPECT_NEAR(in68[j] / double(kSets), 0.683, 0.13) << j;
    EXPECT_NEAR(in95[j] / double(kSets), 0.954, 0.07) << j;
  }
  (void)kThickness;
  (void)kSigma;
}

}  // namespace
}  // namespace tarvex
