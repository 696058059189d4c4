// A model of the fit's own for its tests: a depth profile read as a spectrum.
#pragma once

#include <random>
#include <vector>

#include "fit/fit.h"

namespace tarvex {

// A model of its own: the counts at "energy" x are 100 times the concentration at depth x (the
// depth profile read as a spectrum), plus a flat background the fit adds.
struct DepthAsSpectrum {
  static constexpr double kStep = 0.5;
  static constexpr int kPoints = 200;

  static profile grid() {
    profile p;
    p.step = kStep;
    p.count = kPoints;
    p.values.assign(kPoints, 0.0);
    return p;
  }

  static FitCurve curve(std::vector<profile> profiles, double) {
    FitCurve c;
    const profile& p = profiles.front();
    for (int i = 0; i < p.count; ++i) {
      c.x.push_back(i * p.step);
      c.y.push_back(100.0 * p.values[static_cast<std::size_t>(i)]);
    }
    return c;
  }

  static FitModel truth() {
    FitModel m = defaultFitModel();
    m.layers[0].thickness = {40.0, true, 0.0};
    m.layers[0].concentration = {FitParameter{0.8, true, 0.0}};
    m.layers[0].sigma = {3.0, true, 0.0};
    m.dose = {1.0, false};
    m.background = {5.0, true};
    return m;
  }

  // Poisson counts of the truth's curve at every point.
  static LayeredFitProblem problem(unsigned seed) {
    LayeredFitProblem pr;
    pr.model = truth();
    pr.grid = grid();
    pr.curve = &DepthAsSpectrum::curve;
    const profile p = layeredProfile(grid(), pr.model.layers, 0);
    std::mt19937 rng(seed);
    for (int i = 0; i < p.count; ++i) {
      std::poisson_distribution<int> counts(100.0 * p.values[static_cast<std::size_t>(i)] + 5.0);
      pr.measuredX.push_back(i * kStep);
      pr.measuredY.push_back(counts(rng));
    }
    // The start: 20-30 % off.
    pr.model.layers[0].thickness.value = 30.0;
    pr.model.layers[0].concentration[0].value = 1.0;
    pr.model.layers[0].sigma.value = 4.0;
    pr.model.background.value = 4.0;
    return pr;
  }
};

}  // namespace tarvex
