#include "app/session_commands.h"

#include <map>
#include <memory>
#include <optional>

#include "app/app.h"
#include "app/exchange_commands.h"
#include "app/fit_command.h"
#include "app/stopping_command.h"
#include "io/files.h"
#include "state/session.h"

namespace tarvex {

struct SessionFileState {
  std::string path;
  // The file text of the session as last saved or opened, without what does not count as a
  // change (see comparable()).
  std::string baseline;
  // A new session's state, taken once from a session just started.
  std::optional<SessionImage> fresh;
};

namespace {

constexpr const char* kLog = "TFLog.EditLog";

SessionFileState& fileState(Session& s) {
  std::shared_ptr<SessionFileState>& fs = s.sessionFileState();
  if (!fs) fs = std::make_shared<SessionFileState>();
  return *fs;
}

std::string recentKey(std::size_t i) {
  return "TFTarvex3.Recent" + std::to_string(i + 1);
}

// Controls that are no part of a session: the windows (which are open is the desktop's
// business), the log (the program's running record), the status text (what the last command
// said), and the recent sessions (a setting).
bool keptOutOfSessions(const std::string& key, const Control& c) {
  // The Stop button shows while a command runs: saving or asking from inside a command sees it.
  return c.kind == ControlKind::Form || key == kLog || key == "TFTarvex3.StatusBar1.3" ||
         key == "TFrameNRPSample.StatusDraw" || key.rfind("TFTarvex3.Recent", 0) == 0 ||
         key == "TFTarvex3.ButtonStop";
}

// A session's text without what changes by itself or by looking (the status bar's panels,
// the cursor readout), to tell unsaved changes.
std::string comparable(SessionImage image) {
  image.idf = {};  // derived from the rest, and only filled for a file
  for (auto it = image.controls.begin(); it != image.controls.end();) {
    if (it->first.rfind("TFTarvex3.StatusBar1.", 0) == 0) {
      it = image.controls.erase(it);
    } else {
      ++it;
    }
  }
  return writeSessionText(image);
}

// A host that answers nothing: for the session started only to take a new session's state.
class SilentHost : public Host {
 public:
  void showMessage(const std::string&) override {}
  bool askYesNo(const std::string&) override { return false; }
  std::optional<std::string> openFile(const FileDialog&) override { return std::nullopt; }
  std::optional<std::string> saveFile(const FileDialog&) override { return std::nullopt; }
};

const SessionImage& freshImage(Session& s) {
  SessionFileState& fs = fileState(s);
  if (!fs.fresh) {
    SilentHost host;
    Session fresh(host);
    registerAllActions(fresh);
    fs.fresh = captureSession(fresh);
  }
  return *fs.fresh;
}

// The image a file gives, over a new session's state: what the file does not hold (a control
// of a later window, a series of a later chart) is as in a new session.
SessionImage overFresh(Session& s, SessionImage image) {
  const SessionImage& fresh = freshImage(s);
  for (const auto& [key, c] : fresh.controls)
    image.controls.try_emplace(key, c);
  for (const auto& [key, series] : fresh.series)
    image.series.try_emplace(key, series);
  for (const auto& [chart, axes] : fresh.axes)
    image.axes.try_emplace(chart, axes);
  return image;
}

void remember(Session& s, const std::string& path) {
  std::vector<std::string> recent = recentSessions(s);
  std::erase(recent, path);
  recent.insert(recent.begin(), path);
  if (recent.size() > kMaxRecentSessions) recent.resize(kMaxRecentSessions);
  setRecentSessions(s, recent);
}

FileDialog sessionDialog(Session& s, const std::string& title) {
  const std::string& path = fileState(s).path;
  return FileDialog{title, "Tarvex sessions (*.tvs)|*.tvs|All files (*.*)|*.*", "tvs",
                    path.empty() ? "session.tvs" : path};
}

void SaveSessionAs(Session& s) {
  const auto path = s.host().saveFile(sessionDialog(s, "Save session as"));
  if (!path) return;
  saveSessionTo(s, *path);
}

void SaveSession(Session& s) {
  const std::string path = fileState(s).path;
  if (path.empty()) {
    SaveSessionAs(s);
  } else {
    saveSessionTo(s, path);
  }
}

// Reads a session file: a file that cannot be read leaves the session, changed or not, as it is.
SessionImage readSessionFile(Session& s, const std::string& path) {
  std::string content;
  if (!readWholeFile(path, &content, kMaxSessionBytes)) {
    throw SessionFileError("Cannot read " + path + " (no such file, or larger than " +
                           std::to_string(kMaxSessionBytes >> 20) + " MB)");
  }
  return overFresh(s, parseSessionText(content, path));
}

// Makes a session read from path the session's state.
void adopt(Session& s, const SessionImage& image, const std::string& path) {
  restoreSession(s, image);
  SessionFileState& fs = fileState(s);
  fs.path = path;
  fs.baseline = comparable(captureSession(s));
  remember(s, path);
  s.logAppend("Session opened: " + path);
  s.SetStatus("Session opened: " + fileNameOnly(path));
}

void openAfterAsking(Session& s, const std::string& path) {
  const SessionImage image = readSessionFile(s, path);
  if (settleUnsavedChanges(s)) adopt(s, image, path);
}

void OpenSession(Session& s) {
  const auto path = s.host().openFile(sessionDialog(s, "Open session"));
  if (!path) return;
  openAfterAsking(s, *path);
}

void OpenRecent(Session& s, std::size_t i) {
  const std::vector<std::string> recent = recentSessions(s);
  if (i >= recent.size()) return;
  openAfterAsking(s, recent[i]);
}

void NewSession(Session& s) {
  if (!settleUnsavedChanges(s)) return;
  restoreSession(s, freshImage(s));
  SessionFileState& fs = fileState(s);
  fs.path.clear();
  fs.baseline = comparable(captureSession(s));
  s.logAppend("New session");
  s.SetStatus("New session");
}

}  // namespace

SessionImage captureSession(Session& s) {
  SessionImage image;
  for (const auto& [key, c] : s.controls().all()) {
    if (!keptOutOfSessions(key, c)) image.controls.emplace(key, c);
  }
  image.state = s.state();
  const ChartStore& charts = s.charts();
  for (const auto& [key, series] : charts.all()) {
    SessionSeries kept;
    kept.perMode = charts.perMode(key);
    kept.nra = kept.perMode ? charts.series(key, ChartMode::Nra) : series;
    kept.meis = kept.perMode ? charts.series(key, ChartMode::Meis) : series;
    image.series.emplace(key, std::move(kept));
  }
  image.shownMode = charts.shownMode();
  image.axes = charts.allAxes();
  image.fit = lastFitReport(s);
  return image;
}

void restoreSession(Session& s, const SessionImage& image) {
  ControlStore& controls = s.controls();
  for (const auto& [key, c] : image.controls) {
    if (!controls.has(key)) continue;  // a control of another version
    if (!keptOutOfSessions(key, controls.get(key))) controls.restore(key, c);
  }

  WorkingState& st = s.state();
  const std::string startDirectory = st.startDirectory;
  // Calibrations of channel spectra are the user's, not the analysis's: those the session does
  // not name stay known.
  std::map<std::string, ChannelCalibration> calibrations = std::move(st.channelCalibrations);
  st = image.state;
  st.startDirectory = startDirectory;
  for (const auto& [file, cal] : image.state.channelCalibrations)
    calibrations[file] = cal;
  st.channelCalibrations = std::move(calibrations);
  // The collision tables are built again when a calculation needs them.
  st.nraAutoValid = st.meisAutoValid = st.meisExtAutoValid = false;
  st.nraTableKey = {};
  st.numericTableKeys.clear();
  st.extCsTableKeys.clear();
  st.nraLossDistributions.clear();
  st.numericLossDistributions.clear();
  st.extCsLossDistributions.clear();
  st.nraWeights = {};

  ChartStore& charts = s.charts();
  for (const auto& [key, series] : image.series) {
    if (!charts.has(key)) continue;
    if (charts.perMode(key)) {
      charts.setPoints(key, series.nra.title, series.nra.points, ChartMode::Nra);
      charts.setPoints(key, series.meis.title, series.meis.points, ChartMode::Meis);
    } else {
      charts.setPoints(key, series.nra.points);
      charts.setTitle(key, series.nra.title);
    }
  }
  charts.showMode(image.shownMode);
  for (const auto& [chart, axes] : image.axes)
    charts.setAxes(chart, axes);

  restoreFitReport(s, image.fit);
  forgetStoppingApplies(s);
  s.editHistory().clear(true);
  s.editHistory().clear(false);
}

bool sessionChanged(Session& s) {
  SessionFileState& fs = fileState(s);
  if (fs.baseline.empty()) fs.baseline = comparable(freshImage(s));
  return comparable(captureSession(s)) != fs.baseline;
}

void markSessionUnchanged(Session& s) {
  fileState(s).baseline = comparable(captureSession(s));
}

bool settleUnsavedChanges(Session& s) {
  if (!sessionChanged(s)) return true;
  const std::string& path = fileState(s).path;
  const std::string name = path.empty() ? "the new session" : fileNameOnly(path);
  switch (s.host().askYesNoCancel("Save the changes to " + name + "?")) {
    case Choice::Yes: {
      SaveSession(s);
      // A save that was cancelled keeps the session (it still has unsaved changes).
      return !sessionChanged(s);
    }
    case Choice::No:
      return true;
    case Choice::Cancel:
      break;
  }
  return false;
}

void saveSessionTo(Session& s, const std::string& path) {
  SessionImage image = captureSession(s);
  // The sample, the data and the curves again in the community's own elements, for other
  // programs (opening a session reads the program's own element only). Derived from the rest,
  // they are left out of the comparisons that tell unsaved changes.
  image.idf = analysisDocument(s);
  writeFileAtomically(path, writeSessionText(image));
  SessionFileState& fs = fileState(s);
  fs.path = path;
  fs.baseline = comparable(image);
  remember(s, path);
  s.logAppend("Session saved: " + path);
  s.SetStatus("Session saved: " + fileNameOnly(path));
}

void openSessionFrom(Session& s, const std::string& path) {
  adopt(s, readSessionFile(s, path), path);
}

std::string sessionFileName(Session& s) {
  return fileState(s).path;
}

std::vector<std::string> recentSessions(const Session& s) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < kMaxRecentSessions; ++i) {
    const Control& c = s.controls().get(recentKey(i));
    if (c.visible && !c.caption.empty()) out.push_back(c.caption);
  }
  return out;
}

void setRecentSessions(Session& s, const std::vector<std::string>& paths) {
  for (std::size_t i = 0; i < kMaxRecentSessions; ++i) {
    const std::string key = recentKey(i);
    const std::string caption = i < paths.size() ? paths[i] : std::string();
    s.controls().setCaption(key, caption);
    s.controls().setVisible(key, !caption.empty());
  }
  s.controls().setEnabled("TFTarvex3.RecentSessions1", !paths.empty());
}

void registerSessionActions(Session& s) {
  s.registerAction("NewSession", [&s] { NewSession(s); });
  s.registerAction("OpenSession", [&s] { OpenSession(s); });
  s.registerAction("SaveSession", [&s] { SaveSession(s); });
  s.registerAction("SaveSessionAs", [&s] { SaveSessionAs(s); });
  for (std::size_t i = 0; i < kMaxRecentSessions; ++i) {
    s.registerAction("OpenRecent" + std::to_string(i + 1), [&s, i] { OpenRecent(s, i); });
  }
  setRecentSessions(s, {});
}

}  // namespace tarvex
