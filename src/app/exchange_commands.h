// Spectra exchanged with other programs: IDF documents in and out, channel spectra of a
// multichannel analyser in (with their energy calibration), and the main chart as a CSV table.
#pragma once

#include <string>

#include "io/idf_file.h"

namespace tarvex {

class Session;

// The current mode's measured data and curves of the main chart, with the sample of the Target
// window when its layered target is on, as an IDF document (energies in keV).
IdfDocument analysisDocument(Session& s);

// The current mode's main chart as CSV: a header row naming the columns with their units, then
// one row per measured point (or per curve point when no data are loaded): the energy, the
// counts measured, each curve at that energy (linear between its points, empty outside them)
// and, beside data, each curve's residual (measured less curve). Numbers use '.' for decimals.
std::string chartCsv(Session& s);

void registerExchangeActions(Session& s);

}  // namespace tarvex
