// Spectra of a multichannel analyser as text: one count per line (the line's place is its
// channel, from 0) or a channel and its count per line, with ';' or '#' comment lines. An
// energy calibration E = a + b*channel + c*channel^2 (keV) turns channels into energies.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "state/working_state.h"

namespace tarvex {

struct ChannelRead {
  std::vector<double> channels;
  std::vector<double> counts;
  int columns = 0;     // 1 or 2, as the first line of numbers has them; 0 before any
  bool ok = true;      // false: the reading stopped at a malformed line
  long long line = 0;  // that line (from 1)
  std::string reason;  // what is wrong there, naming the line
};

// Reads a channel spectrum. Numbers are separated by blanks, tabs or commas and written in the
// "C" syntax; every line of numbers has as many as the first (one or two). The reading stops at
// a line that is not (an item that is no finite number, a different number of columns,
// decreasing channels), keeping the lines before, and after maxPoints lines.
ChannelRead readChannelText(std::string_view content, std::size_t maxPoints);

// Why a calibration cannot be used for the channels from first to last (energies that do not
// grow with the channel, or numbers that are not finite), or "" when it can.
std::string calibrationFault(const ChannelCalibration& cal, double first, double last);

}  // namespace tarvex
