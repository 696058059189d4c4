// Session files: the whole analysis in one XML file. The root is an IDF document, so that other
// programs of the field read the sample, the measured spectrum and the simulated curves from it;
// everything this program needs to give the session back exactly (every field, the profiles,
// the buffers, the measured points, the curves on the charts, the fit's last result) is in one
// element <tarvex:session> of this program's own namespace, read back bit for bit (numbers are
// written in their shortest form that reads back equal).
#pragma once

#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

#include "fit/fit.h"
#include "io/idf_file.h"
#include "state/charts.h"
#include "state/controls.h"
#include "state/working_state.h"

namespace tarvex {

inline constexpr const char* kSessionNamespace = "https://tarvex.invalid/session/1";

// A file that is no session this program can open; what() names the file and the line.
class SessionFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The largest session file opened.
inline constexpr std::size_t kMaxSessionBytes = std::size_t{256} << 20;

// One chart series as a session keeps it: its title and points in each mode (the same in both
// for a series that does not follow the mode).
struct SessionSeries {
  bool perMode = false;
  Series nra;
  Series meis;
};

// What a session file holds.
struct SessionImage {
  // Every control's state that can change (text, caption, checked, enabled, visible, items and
  // selected item), by key.
  std::map<std::string, Control> controls;
  // The working state: the parts a file keeps (the collision tables and the caches are built
  // again when they are needed).
  WorkingState state;
  std::map<std::string, SessionSeries> series;
  ChartMode shownMode = ChartMode::Nra;
  std::map<std::string, ChartAxes> axes;
  FitReport fit;
  // What the IDF part shows other programs (the writer fills it in from the rest; a reader of
  // this program's own files does not need it).
  IdfDocument idf;
};

// The session as a file's text.
std::string writeSessionText(const SessionImage& image);

// Reads a session file's text. Throws SessionFileError naming fileName and a line for text that
// is no XML, a document without this program's session, values that are no numbers or do not
// fit together (a profile's point count and its values, a series' x and y), and for files of a
// later version of the format.
SessionImage parseSessionText(std::string_view content, const std::string& fileName);

}  // namespace tarvex
