// Session files: every example's end state saved and opened again is itself; a file that cannot
// be read changes nothing; unsaved changes are asked about once; recent sessions.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "app/session_commands.h"
#include "cli/script.h"
#include "io/session_file.h"
#include "io/temp_folder.h"
#include "support/recording_host.h"

namespace tarvex {
namespace {

using testing::RecordingHost;
using testing::SessionFixture;
using testing::TempFolder;

bool sameBits(double a, double b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

::testing::AssertionResult sameValues(const std::vector<double>& a, const std::vector<double>& b,
                                      const std::string& what) {
  if (a.size() != b.size())
    return ::testing::AssertionFailure() << what << ": " << a.size() << " vs " << b.size();
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!sameBits(a[i], b[i]))
      return ::testing::AssertionFailure() << what << "[" << i << "]: " << a[i] << " vs " << b[i];
  }
  return ::testing::AssertionSuccess();
}

::testing::AssertionResult sameProfile(const profile& a, const profile& b, const std::string& w) {
  if (a.count != b.count || !sameBits(a.step, b.step) || !sameBits(a.startDepth, b.startDepth))
    return ::testing::AssertionFailure() << w << ": grid";
  return sameValues(a.values, b.values, w);
}

// Everything a user sees or a calculation reads, compared field by field and bit for bit
// (the log, the windows' visibility and the recent sessions are no part of a session).
void expectSameSession(Session& a, Session& b, const std::string& name) {
  for (const auto& [key, c] : a.controls().all()) {
    if (c.kind == ControlKind::Form || key == "TFLog.EditLog" ||
        key.rfind("TFTarvex3.Recent", 0) == 0 || key.rfind("TFTarvex3.StatusBar1.", 0) == 0 ||
        key == "TFrameNRPSample.StatusDraw")
      continue;
    const Control& d = b.controls().get(key);
    EXPECT_EQ(c.text, d.text) << name << " " << key;
    EXPECT_EQ(c.caption, d.caption) << name << " " << key;
    EXPECT_TRUE(c.checked == d.checked && c.enabled == d.enabled && c.visible == d.visible &&
                c.items == d.items && c.itemIndex == d.itemIndex)
        << name << " " << key;
  }
  const WorkingState& s = a.state();
  const WorkingState& t = b.state();
  EXPECT_TRUE(sameValues({s.paramValues.begin(), s.paramValues.end()},
                         {t.paramValues.begin(), t.paramValues.end()}, name + " params"));
  EXPECT_TRUE(sameValues({s.optionFlags.begin(), s.optionFlags.end()},
                         {t.optionFlags.begin(), t.optionFlags.end()}, name + " flags"));
  ASSERT_EQ(s.measuredPoints.size(), t.measuredPoints.size()) << name;
  for (std::size_t i = 0; i < s.measuredPoints.size(); ++i) {
    EXPECT_TRUE(std::memcmp(&s.measuredPoints[i], &t.measuredPoints[i], sizeof(datapoint)) == 0)
        << name << " measured " << i;
  }
  EXPECT_EQ(s.measuredInNraMode, t.measuredInNraMode) << name;
  EXPECT_EQ(s.measuredDataFile, t.measuredDataFile) << name;
  EXPECT_EQ(s.channelCalibrations, t.channelCalibrations) << name;
  EXPECT_TRUE(sameProfile(s.nraProfile, t.nraProfile, name + " NRA profile"));
  for (std::size_t i = 0; i < s.profileBuffers.size(); ++i)
    EXPECT_TRUE(sameProfile(s.profileBuffers[i], t.profileBuffers[i], name + " buffer"));
  ASSERT_EQ(s.elementProfiles.size(), t.elementProfiles.size()) << name;
  for (const auto& [el, p] : s.elementProfiles)
    EXPECT_TRUE(sameProfile(p, t.elementProfiles.at(el), name + " profile of " + el));
  ASSERT_EQ(s.elementMap.size(), t.elementMap.size()) << name;
  for (const auto& [el, e] : s.elementMap) {
    const element& f = t.elementMap.at(el);
    EXPECT_TRUE(e.name == f.name && sameBits(e.Z, f.Z) && sameBits(e.mass, f.mass) &&
                sameBits(e.sigma, f.sigma))
        << name << " " << el;
  }
  EXPECT_TRUE(sameValues(s.numericExcitation.values, t.numericExcitation.values, name + " num"));
  EXPECT_TRUE(sameValues(s.analyticExcitation.values, t.analyticExcitation.values, name + " an"));
  EXPECT_TRUE(sameValues(s.layeredExcitation.values, t.layeredExcitation.values, name + " lay"));
  for (const auto* m : {&s.besselSpectra, &s.numericSpectra, &s.gaussianSpectra}) {
    const auto* n = m == &s.besselSpectra    ? &t.besselSpectra
                    : m == &s.numericSpectra ? &t.numericSpectra
                                             : &t.gaussianSpectra;
    ASSERT_EQ(m->size(), n->size()) << name;
    for (const auto& [el, sp] : *m)
      EXPECT_TRUE(sameValues(sp.values, n->at(el).values, name + " spectrum of " + el));
  }
  EXPECT_TRUE(sameBits(s.nraBackgroundLine.y1, t.nraBackgroundLine.y1) &&
              sameBits(s.meisBackgroundLine.x2, t.meisBackgroundLine.x2))
      << name;
  EXPECT_EQ(a.charts().shownMode(), b.charts().shownMode()) << name;
  for (const auto& [key, series] : a.charts().all()) {
    for (ChartMode mode : {ChartMode::Nra, ChartMode::Meis}) {
      const Series& x = a.charts().series(key, mode);
      const Series& y = b.charts().series(key, mode);
      EXPECT_EQ(x.title, y.title) << name << " " << key;
      ASSERT_EQ(x.points.size(), y.points.size()) << name << " " << key;
      for (std::size_t i = 0; i < x.points.size(); ++i) {
        ASSERT_TRUE(sameBits(x.points[i].x, y.points[i].x) &&
                    sameBits(x.points[i].y, y.points[i].y) &&
                    x.points[i].colour == y.points[i].colour)
            << name << " " << key << " point " << i;
      }
    }
  }
  EXPECT_TRUE(a.charts().allAxes() == b.charts().allAxes()) << name;
}

std::string readAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

// Runs an example script as tarvex-cli does (from the source folder, where its files are).
void runExample(ScriptRunner& runner, const std::filesystem::path& script) {
  std::ifstream in(script);
  int number = 0;
  for (std::string line; std::getline(in, line);)
    runner.line(line, ++number);
}

TEST(SessionFile, EveryExampleEndStateOpensAsItself) {
  const std::filesystem::path source = TARVEX_SOURCE_DIR;
  const auto previous = std::filesystem::current_path();
  std::filesystem::current_path(source);
  TempFolder dir;
  int examples = 0;
  for (const auto& entry : std::filesystem::directory_iterator(source / "examples")) {
    if (entry.path().extension() != ".tvx") continue;
    ++examples;
    const std::string name = entry.path().filename().string();
    std::ostringstream out, err;
    ScriptRunner runner(out, err);
    runExample(runner, entry.path());
    Session& ran = runner.session();
    const std::string file = dir.path(name + ".tvs");
    ASSERT_TRUE(ran.guarded([&] { saveSessionTo(ran, file); })) << name;

    SessionFixture f;
    ASSERT_TRUE(f.session.guarded([&] { openSessionFrom(f.session, file); }))
        << name << (f.host.messages.empty() ? "" : f.host.messages.back());
    expectSameSession(ran, f.session, name);
    EXPECT_FALSE(sessionChanged(f.session)) << name;
    // Saved again, it is the same file byte for byte.
    const std::string again = dir.path(name + ".again.tvs");
    ASSERT_TRUE(f.session.guarded([&] { saveSessionTo(f.session, again); }));
    EXPECT_TRUE(readAll(file) == readAll(again)) << name;
  }
  std::filesystem::current_path(previous);
  EXPECT_GE(examples, 8);
}

// A session with something of everything: a profile, an element, data and a curve.
void workOn(SessionFixture& f, const TempFolder& dir) {
  f.set("TFNRP.EditMaxDepth", "10");
  f.set("TFNRP.Editx2", "6");
  f.session.run("Drawline");
  f.host.fileAnswers.push_back(dir.write("data.dat", "150 5\n151 9\n152 4\n"));
  f.session.run("Loaddata");
  f.session.run("CalcSimulation");
  ASSERT_TRUE(f.host.messages.empty()) << f.host.messages.front();
}

TEST(SessionFile, AFileThatCannotBeReadChangesNothingAndNamesTheLine) {
  TempFolder dir;
  SessionFixture good;
  workOn(good, dir);
  const std::string valid = dir.path("valid.tvs");
  ASSERT_TRUE(good.session.guarded([&] { saveSessionTo(good.session, valid); }));
  const std::string text = readAll(valid);
  const auto lineOf = [&text](const std::string& what) {
    const auto at = text.find(what);
    return 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(at), '\n');
  };
  const auto replaced = [&text](const std::string& from, const std::string& to) {
    std::string t = text;
    t.replace(t.find(from), from.size(), to);
    return t;
  };
  struct Case {
    const char* what;
    std::string content;
    std::string message;  // what the message must contain
  };
  const Case cases[] = {
      {"no XML", "this is no XML\n", ": no XML"},
      {"cut short", text.substr(0, text.size() / 2), ": no XML"},
      {"another root", "<?xml version=\"1.0\"?>\n<sample/>\n", "line 2: the root element"},
      {"an IDF file without a session",
       "<?xml version=\"1.0\"?>\n<idf xmlns=\"http://idf.schemas.itn.pt\"/>\n",
       "no Tarvex session"},
      {"a later version", replaced("session version=\"1\"", "session version=\"7\""),
       "line " + std::to_string(lineOf("session version")) +
           ": the session was written by a later"},
      {"a parameter that is no number", replaced("<tarvex:params>", "<tarvex:params>x "),
       "line " + std::to_string(lineOf("<tarvex:params>")) +
           ": 'x' in <tarvex:params> is no number"},
      {"a profile with too few values",
       replaced("<tarvex:nraProfile start=\"0\" count=\"",
                "<tarvex:nraProfile start=\"0\" count=\"9"),
       "line " + std::to_string(lineOf("<tarvex:nraProfile")) + ": the profile has"},
      {"an odd measured list", replaced("<tarvex:measured>", "<tarvex:measured>1 "),
       "a measured point needs energy and counts"},
      {"a measured value that is no finite number",
       replaced("<tarvex:measured>", "<tarvex:measured>nan 1 "),
       "a measured value is not a finite number"},
      {"a series colour out of range", replaced(" colour=\"", " colour=\"-1"),
       "a colour must be a whole number from 0 to 16777215"},
  };
  for (const Case& c : cases) {
    SessionFixture f;
    workOn(f, dir);
    std::ostringstream before;
    const std::string was = writeSessionText(captureSession(f.session));
    const std::string bad = dir.write("bad.tvs", c.content);
    f.host.fileAnswers.push_back(bad);
    f.host.messages.clear();
    f.session.run("OpenSession");
    ASSERT_EQ(f.host.messages.size(), 1u) << c.what;
    EXPECT_NE(f.host.messages[0].find(bad), std::string::npos) << c.what << f.host.messages[0];
    EXPECT_NE(f.host.messages[0].find(c.message), std::string::npos)
        << c.what << ": " << f.host.messages[0];
    EXPECT_TRUE(writeSessionText(captureSession(f.session)) == was) << c.what;
  }
}

// Leaving a changed session asks once: Cancel keeps it, No leaves it, Yes saves it first (and
// a save dialog cancelled keeps it).
TEST(SessionFile, UnsavedChangesAreAskedAboutOnce) {
  TempFolder dir;
  SessionFixture other;
  other.set("TFNRP.EditEnrg", "123");
  const std::string otherFile = dir.path("other.tvs");
  ASSERT_TRUE(other.session.guarded([&] { saveSessionTo(other.session, otherFile); }));

  struct Case {
    const char* what;
    std::vector<Choice> answers;
    std::vector<std::optional<std::string>> files;  // after the session file chosen
    bool opened;
    bool saved;
  };
  const Case cases[] = {
      {"cancel", {Choice::Cancel}, {}, false, false},
      {"no", {Choice::No}, {}, true, false},
      {"yes", {Choice::Yes}, {dir.path("kept.tvs")}, true, true},
      {"yes, then the save dialog cancelled", {Choice::Yes}, {std::nullopt}, false, false},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(dir.path("kept.tvs"));
    SessionFixture f;
    EXPECT_FALSE(sessionChanged(f.session)) << "a new session has nothing to save";
    f.set("TFNRP.EditEnrg", "150.5");
    ASSERT_TRUE(sessionChanged(f.session));
    f.host.fileAnswers.push_back(otherFile);
    for (const auto& file : c.files)
      f.host.fileAnswers.push_back(file);
    f.host.choiceAnswers.assign(c.answers.begin(), c.answers.end());
    f.session.run("OpenSession");
    EXPECT_TRUE(f.host.choiceAnswers.empty()) << c.what;
    EXPECT_EQ(f.text("TFNRP.EditEnrg"), c.opened ? "123" : "150.5") << c.what;
    EXPECT_EQ(std::filesystem::exists(dir.path("kept.tvs")), c.saved) << c.what;
    EXPECT_EQ(sessionChanged(f.session), !c.opened) << c.what;
  }

  // Nothing changed: no question.
  SessionFixture f;
  f.host.fileAnswers.push_back(otherFile);
  f.session.run("OpenSession");
  EXPECT_TRUE(f.host.messages.empty()) << f.host.messages.front();
  EXPECT_EQ(f.text("TFNRP.EditEnrg"), "123");
}

TEST(SessionFile, ANewSessionIsTheStartUpState) {
  TempFolder dir;
  SessionFixture f;
  workOn(f, dir);
  f.host.choiceAnswers.push_back(Choice::No);
  f.session.run("NewSession");
  SessionFixture fresh;
  expectSameSession(fresh.session, f.session, "new session");
  EXPECT_FALSE(sessionChanged(f.session));
  EXPECT_TRUE(f.session.state().measuredPoints.empty());
}

TEST(SessionFile, RecentSessionsKeepTheLastEightNewestFirst) {
  TempFolder dir;
  SessionFixture f;
  for (int i = 0; i < 10; ++i) {
    f.set("TFNRP.EditEnrg", std::to_string(140 + i));
    const std::string name = std::string(1, 's').append(std::to_string(i)).append(".tvs");
    f.host.fileAnswers.push_back(dir.path(name));
    f.session.run("SaveSessionAs");
  }
  std::vector<std::string> recent = recentSessions(f.session);
  ASSERT_EQ(recent.size(), 8u);
  EXPECT_EQ(recent.front(), dir.path("s9.tvs"));
  EXPECT_EQ(recent.back(), dir.path("s2.tvs"));
  EXPECT_FALSE(f.session.controls().get("TFTarvex3.Recent1").caption.empty());

  // Opening the fourth makes it the first, and gives its fields back.
  f.session.run("OpenRecent4");
  EXPECT_EQ(f.text("TFNRP.EditEnrg"), "146");
  recent = recentSessions(f.session);
  EXPECT_EQ(recent.front(), dir.path("s6.tvs"));
  EXPECT_EQ(recent.size(), 8u);
  // "Save session" writes to the file the session came from, without a dialog.
  f.set("TFNRP.EditEnrg", "160");
  const std::size_t dialogs = f.host.dialogs.size();
  f.session.run("SaveSession");
  EXPECT_EQ(f.host.dialogs.size(), dialogs);
  EXPECT_NE(readAll(dir.path("s6.tvs")).find("text=\"160\""), std::string::npos);
}

TEST(SessionFile, TarvexCliSavesAndOpensSessions) {
  TempFolder dir;
  const std::string file = dir.path("cli.tvs");
  std::ostringstream out, err;
  std::istringstream first("set TFNRP.EditEnrg 152.25\nanswer save " + file +
                           "\nrun SaveSession\n");
  EXPECT_EQ(runScript(first, out, err), 0) << err.str();
  std::istringstream second("set TFNRP.EditEnrg 1\nanswer no\nanswer open " + file +
                            "\nrun OpenSession\nexpect TFNRP.EditEnrg 152.25\n");
  EXPECT_EQ(runScript(second, out, err), 0) << err.str() << out.str();
  EXPECT_NE(out.str().find("question: Save the changes to the new session?"), std::string::npos);
}

}  // namespace
}  // namespace tarvex
