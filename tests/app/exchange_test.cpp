// Spectra exchanged with other programs: IDF data in (the spectrum chosen, its mode, beam and
// geometry, the sample on request) and out, channel spectra with their calibration, the main
// chart as CSV. Whatever is refused leaves the session as it was.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/exchange_commands.h"
#include "app/target_command.h"
#include "io/files.h"
#include "io/idf_file.h"
#include "io/temp_folder.h"
#include "support/recording_host.h"

namespace tarvex {
namespace {

using testing::SessionFixture;
using testing::TempFolder;

std::string fixturePath(const std::string& file) {
  return std::string(TARVEX_SOURCE_DIR) + "/tests/data/idf/" + file;
}

std::string readAll(const std::string& path) {
  std::string s;
  EXPECT_TRUE(readWholeFile(path, &s, 1 << 24)) << path;
  return s;
}

struct Exchange : SessionFixture {
  TempFolder folder;

  std::string write(const std::string& name, const std::string& content) {
    const std::string p = folder.path(name);
    writeFileAtomically(p, content);
    return p;
  }
  bool loadIdf(const std::string& path) {
    host.fileAnswers.push_back(path);
    return session.run("LoadIdf");
  }
  bool loadChannels(const std::string& path, const std::string& a, const std::string& b,
                    const std::string& c = "0") {
    host.fileAnswers.push_back(path);
    session.click("TFChannels.ButFile");
    set("TFChannels.EditA", a);
    set("TFChannels.EditB", b);
    set("TFChannels.EditC", c);
    return session.click("TFChannels.ButLoad") && !session.lastCommandFailed();
  }
  // A Gaussian ion-scattering spectrum of 10 A with a third of hafnium.
  void hafniumSpectrum() {
    meisMode();
    addElement("Hf");
    set("TFMEIS.Editx2", "10");
    set("TFMEIS.Editc1", "0.33");
    set("TFMEIS.Editc2", "0.33");
    ASSERT_TRUE(session.run("Drawline"));
    ASSERT_TRUE(session.setCheckedAsClick("TFOptions.RadioGauss", true));
    ASSERT_TRUE(session.run("CalcSimulation"));
    ASSERT_FALSE(series("ChartPrinc.SeriesGauss").points.empty());
  }
  std::vector<datapoint> measured() const { return session.state().measuredPoints; }
};

bool samePoints(const std::vector<datapoint>& a, const std::vector<datapoint>& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(datapoint)) == 0);
}

// Another program's RBS analysis: the session turns to ion scattering, takes the beam and the
// geometry, plots the data, and puts the sample into the Target window when asked to.
TEST(Exchange, LoadsAnotherProgramsSpectrumAndSample) {
  for (const bool useSample : {true, false}) {
    Exchange f;
    ASSERT_TRUE(f.session.nraMode());
    const std::string layersBefore = f.text("TFTarget.EditFormula1");
    f.host.yesNoAnswers.push_back(useSample);
    ASSERT_TRUE(f.loadIdf(fixturePath("rbs_rough.xnra")));
    EXPECT_FALSE(f.session.nraMode());
    EXPECT_EQ(f.text("TFMEIS.EditEnrg"), "1500");
    EXPECT_EQ(f.text("TFMEIS.EditTIn"), "25");
    EXPECT_EQ(f.text("TFMEIS.EditTOut"), "35");
    EXPECT_EQ(f.text("TFMEIS.EditZp"), "2");
    EXPECT_EQ(f.text("TFMEIS.EditGauss"), "15000");  // the detector's 15 keV FWHM, in eV
    ASSERT_EQ(f.series("ChartPrinc.SeriesExp").points.size(), 2u);
    EXPECT_EQ(f.text("TFTarvex3.StatusBar1.2"), "rbs_rough.xnra");
    EXPECT_NE(f.host.messages.back().find("(2 layers)"), std::string::npos);
    if (useSample) {
      EXPECT_EQ(f.text("TFTarget.EditLayers"), "2");
      EXPECT_EQ(f.text("TFTarget.EditThick1"), "1000 1e15/cm2");
      EXPECT_EQ(f.text("TFTarget.EditFormula1"), "O0.6Al0.4");
      EXPECT_EQ(f.text("TFTarget.EditFormula2"), "C1");
    } else {
      EXPECT_EQ(f.text("TFTarget.EditFormula1"), layersBefore);
    }
  }
}

// Several spectra in one file: the user chooses one from a list; closing the list loads none.
TEST(Exchange, SeveralSpectraAreChosenFromAList) {
  IdfDocument doc;
  for (const double energy : {100.0, 200.0}) {
    IdfSpectrum sp;
    sp.technique = "MEIS";
    sp.beamEnergy = energy;
    sp.channels = false;
    sp.measured = {"", false, {energy - 10, energy - 5}, {1, 2}};
    doc.spectra.push_back(sp);
  }
  Exchange f;
  const std::string path = f.write("two.xml", writeIdf(doc));
  f.host.itemAnswers.push_back(std::nullopt);
  ASSERT_TRUE(f.loadIdf(path));
  ASSERT_EQ(f.host.lists.size(), 1u);
  EXPECT_EQ(f.host.lists[0].size(), 2u);
  EXPECT_EQ(f.host.lists[0][1].rfind("2. MEIS, 200 keV, 2 points in keV", 0), 0u)
      << f.host.lists[0][1];
  EXPECT_TRUE(f.measured().empty());
  EXPECT_TRUE(f.session.nraMode());

  f.host.itemAnswers.push_back(1);
  ASSERT_TRUE(f.loadIdf(path));
  EXPECT_EQ(f.text("TFMEIS.EditEnrg"), "200");
  ASSERT_EQ(f.series("ChartPrinc.SeriesExp").points.size(), 2u);
  EXPECT_EQ(f.series("ChartPrinc.SeriesExp").points[0].x, 190.0);
}

// A file that is refused (bad XML, channels without calibration, no data) changes nothing: the
// data, the mode and the fields stay; the message names the file and the line.
TEST(Exchange, RefusedIdfFilesChangeNothing) {
  Exchange f;
  f.hafniumSpectrum();
  f.host.fileAnswers.push_back(fixturePath("rbs_rough.xnra"));
  ASSERT_TRUE(f.session.run("LoadIdf"));  // data of another program, then the files below
  const std::vector<datapoint> before = f.measured();
  const std::string energy = f.text("TFMEIS.EditEnrg");
  const struct {
    std::string content;
    std::string message;
  } cases[] = {
      {"<idf>\n<sample>\n</idf>", "line 3: no XML"},
      {"<spectra/>", "line 1: the root element is <spectra>"},
      {"<idf><sample><spectra><spectrum>\n<beam><beamenergy>2000</beamenergy></beam>"
       "<data><simpledata><x>0 1</x><y>5 6</y></simpledata></data>"
       "</spectrum></spectra></sample></idf>",
       "line 1: the spectrum's data are in channels and it gives no energy calibration"},
      {"<idf><sample><spectra><spectrum><reactions><technique>NRA</technique></reactions>"
       "</spectrum></spectra></sample></idf>",
       "the spectrum holds no measured data"},
      {"<idf/>", "holds no spectrum and no sample"},
  };
  for (const auto& c : cases) {
    const std::string path = f.write("bad.xml", c.content);
    f.host.messages.clear();
    f.loadIdf(path);
    ASSERT_FALSE(f.host.messages.empty()) << c.content;
    EXPECT_NE(f.host.messages.back().find(c.message), std::string::npos) << f.host.messages.back();
    EXPECT_NE(f.host.messages.back().find("bad.xml"), std::string::npos);
    EXPECT_TRUE(samePoints(f.measured(), before)) << c.content;
    EXPECT_FALSE(f.session.nraMode());
    EXPECT_EQ(f.text("TFMEIS.EditEnrg"), energy);
  }
}

// A sample Tarvex cannot take is refused before anything changes; concentrations that do not
// add up to 1 become fractions that do; a beam named "4He" gives the projectile's mass and Z.
TEST(Exchange, SamplesAreCheckedBeforeAnythingChanges) {
  const auto document = [](const std::string& first, const std::string& second) {
    return "<idf xmlns=\"http://idf.schemas.itn.pt\"><sample><structure><layeredstructure>"
           "<layers><layer><layerthickness>10</layerthickness><layerelements>"
           "<layerelement><name>" +
           first +
           "</name><concentration>0.49</concentration>"
           "</layerelement><layerelement><name>" +
           second +
           "</name><concentration>0.49"
           "</concentration></layerelement></layerelements></layer></layers>"
           "</layeredstructure></structure><spectra><spectrum><beam><beamparticle>4He"
           "</beamparticle></beam><geometry><geometrytype>IBM</geometrytype>"
           "<incidenceangle>10</incidenceangle><scatteringangle>150</scatteringangle>"
           "</geometry><reactions><technique>RBS</technique></reactions><data><simpledata>"
           "<xaxis><axisname>energy</axisname></xaxis><x>100 101</x><y>4 5</y></simpledata>"
           "</data></spectrum></spectra></sample></idf>";
  };
  Exchange f;
  f.host.yesNoAnswers.push_back(true);
  f.loadIdf(f.write("xx.xml", document("Xx", "O")));
  EXPECT_NE(f.host.messages.back().find("\"Xx\" is no element Tarvex knows"), std::string::npos)
      << f.host.messages.back();
  EXPECT_TRUE(f.measured().empty());
  EXPECT_TRUE(f.session.nraMode());

  f.host.yesNoAnswers.push_back(true);
  ASSERT_TRUE(f.loadIdf(f.write("alo.xml", document("16O", "27Al"))));
  EXPECT_EQ(f.text("TFTarget.EditFormula1"), "O0.5Al0.5");
  EXPECT_EQ(f.text("TFMEIS.EditPmass"), "4");
  EXPECT_EQ(f.text("TFMEIS.EditZp"), "2");
  EXPECT_EQ(f.text("TFMEIS.EditTOut"), "20");
  EXPECT_EQ(f.series("ChartPrinc.SeriesExp").points.size(), 2u);
}

// What Tarvex writes, Tarvex reads back: the measured data bit for bit, the beam and geometry
// fields, the curves, and the layered target's sample.
TEST(Exchange, ExportedIdfReadsBackTheSame) {
  Exchange a;
  a.hafniumSpectrum();
  ASSERT_TRUE(a.loadChannels(a.write("c.txt", "0 5\n1 7\n2 9\n"), "97", "0.5"));
  a.set("TFMEIS.EditEnrg", "98.5");
  a.set("TFMEIS.EditTIn", "10");
  a.set("TFMEIS.EditTOut", "60");
  ASSERT_TRUE(a.session.setCheckedAsClick("TFTarget.CheckLayered", true));
  a.set("TFTarget.EditLayers", "2");
  a.set("TFTarget.EditThick1", "5 1e15/cm2");
  a.set("TFTarget.EditFormula1", "HfO2");
  a.set("TFTarget.EditDensity1", "9.68");
  a.set("TFTarget.EditFraction1", "0.5");
  a.set("TFTarget.EditThick2", "50");
  a.set("TFTarget.EditFormula2", "Si");
  a.set("TFTarget.EditDensity2", "2.33");
  a.set("TFTarget.EditFraction2", "0");
  const std::string path = a.folder.path("out.xnra");
  a.host.fileAnswers.push_back(path);
  ASSERT_TRUE(a.session.run("ExportIdf")) << a.host.messages.back();

  const IdfDocument doc = parseIdf(readAll(path), path);
  ASSERT_EQ(doc.spectra.size(), 1u);
  const IdfSpectrum& sp = doc.spectra[0];
  EXPECT_EQ(sp.technique, "MEIS");
  EXPECT_EQ(sp.beamParticle, "1H");
  EXPECT_EQ(sp.scatteringAngle, 110.0);
  ASSERT_EQ(sp.simulated.size(), 1u);
  EXPECT_EQ(sp.simulated[0].name, "Gaussian");
  EXPECT_EQ(sp.simulated[0].x.size(), a.series("ChartPrinc.SeriesGauss").points.size());
  ASSERT_EQ(doc.layers.size(), 2u);
  EXPECT_DOUBLE_EQ(doc.layers[0].thickness, 5.0);
  EXPECT_DOUBLE_EQ(doc.layers[0].elements[1].second, 2.0 / 3.0);
  const double silicon = readLayeredInput(a.session).layers[1].arealDensity;

  Exchange b;
  b.host.yesNoAnswers.push_back(true);
  ASSERT_TRUE(b.loadIdf(path));
  EXPECT_TRUE(samePoints(b.measured(), a.measured()));
  for (const char* key : {"TFMEIS.EditEnrg", "TFMEIS.EditTIn", "TFMEIS.EditTOut",
                          "TFMEIS.EditGauss", "TFMEIS.EditPmass", "TFMEIS.EditZp"})
    EXPECT_EQ(b.text(key), a.text(key)) << key;
  EXPECT_EQ(b.text("TFTarget.EditFormula1"), "Hf0.333333O0.666667");
  EXPECT_EQ(b.text("TFTarget.EditFormula2"), "Si1");
  b.set("TFTarget.EditDensity2", "2.33");
  b.set("TFTarget.EditFraction2", "0");
  EXPECT_NEAR(readLayeredInput(b.session).layers[1].arealDensity, silicon, 1e-9 * silicon);
}

std::vector<std::vector<std::string>> csvRows(const std::string& text) {
  std::vector<std::vector<std::string>> rows;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t end = text.find('\n', pos);
    std::vector<std::string> row;
    std::size_t start = pos;
    for (std::size_t i = pos; i <= end; ++i) {
      if (i == end || text[i] == ',') {
        row.push_back(text.substr(start, i - start));
        start = i + 1;
      }
    }
    rows.push_back(row);
    pos = end + 1;
  }
  return rows;
}

// The chart as CSV: a header with units, the data, each curve at the data's energies and the
// residuals; '.' decimals whatever the session's separator.
TEST(Exchange, CsvHoldsDataCurvesAndResiduals) {
  Exchange f;
  f.hafniumSpectrum();
  f.session.setDecimalSeparator(',');
  const std::vector<ChartPoint>& gauss = f.series("ChartPrinc.SeriesGauss").points;
  // The curve between its points, as a reader of the table would draw it.
  const auto curveAt = [&](double x) {
    std::size_t i = 1;
    while (gauss[i].x < x)
      ++i;
    const ChartPoint &lo = gauss[i - 1], &hi = gauss[i];
    return lo.y + (x - lo.x) / (hi.x - lo.x) * (hi.y - lo.y);
  };
  // Data at a curve point, halfway between two others, and beyond the curve.
  char data[120];
  std::snprintf(data, sizeof data, "%.9g 3\n%.9g 4\n150 5\n", gauss[600].x,
                (gauss[700].x + gauss[701].x) / 2);
  f.host.fileAnswers.push_back(f.write("d.dat", data));
  ASSERT_TRUE(f.session.run("Loaddata"));
  const auto rows = csvRows(chartCsv(f.session));
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0],
            (std::vector<std::string>{"Energy (keV)", "Measured (counts)", "Gaussian (counts)",
                                      "Measured - Gaussian (counts)"}));
  const auto& exp = f.series("ChartPrinc.SeriesExp").points;
  for (std::size_t i = 0; i < 2; ++i) {
    const std::vector<std::string>& row = rows[i + 1];
    EXPECT_EQ(std::stod(row[0]), exp[i].x);
    EXPECT_EQ(std::stod(row[1]), exp[i].y);
    const double y = curveAt(exp[i].x);
    EXPECT_NEAR(std::stod(row[2]), y, 1e-12 * y);
    EXPECT_NEAR(std::stod(row[3]), exp[i].y - y, 1e-12 * y);
    EXPECT_EQ(row[0].find(','), std::string::npos);
  }
  EXPECT_EQ(rows[3][2], "");  // no curve at 150 keV: empty, and no residual
  EXPECT_EQ(rows[3][3], "");

  const std::string path = f.folder.path("chart.csv");
  f.host.fileAnswers.push_back(path);
  ASSERT_TRUE(f.session.run("ExportCsv"));
  EXPECT_EQ(readAll(path), chartCsv(f.session));
}

// Channel spectra: one or two columns, the calibration checked and remembered by file name; a
// malformed line keeps the lines before it (as data files do) and names itself.
TEST(Exchange, ChannelSpectraWithTheirCalibration) {
  Exchange f;
  ASSERT_TRUE(f.loadChannels(f.write("one.txt", "; MCA\n10\n20\n30\n"), "100", "2"));
  auto pts = f.series("ChartPrinc.SeriesExp").points;
  ASSERT_EQ(pts.size(), 3u);
  EXPECT_EQ(pts[2].x, 104.0);
  EXPECT_EQ(pts[2].y, 30.0);
  ASSERT_TRUE(f.loadChannels(f.write("two.txt", "4, 1\n6, 2\n"), "0", "1", "0.5"));
  pts = f.series("ChartPrinc.SeriesExp").points;
  EXPECT_EQ(pts[1].x, 6.0 + 0.5 * 36.0);

  const struct {
    std::string content;
    std::string message;
    std::size_t kept;
  } cases[] = {
      {"1\n2\n3 4\n", "line 3: 2 numbers where the lines before have 1", 2},
      {"1 2 3\n", "line 1: 3 numbers", 0},
      {"0 1\n1 x\n", "line 2: \"x\" is no number", 1},
      {"5 1\n4 1\n", "line 2: channel 4 does not follow", 1},
      {"# nothing\n", "holds no counts", 0},
  };
  for (const auto& c : cases) {
    const std::vector<datapoint> before = f.measured();
    f.host.messages.clear();
    EXPECT_FALSE(f.loadChannels(f.write("bad.txt", c.content), "0", "1"));
    ASSERT_FALSE(f.host.messages.empty());
    EXPECT_NE(f.host.messages.back().find(c.message), std::string::npos) << f.host.messages.back();
    if (c.kept == 0) {
      EXPECT_TRUE(samePoints(f.measured(), before)) << c.content;
    } else {
      EXPECT_EQ(f.series("ChartPrinc.SeriesExp").points.size(), c.kept) << c.content;
    }
  }
  // A calibration whose energies do not grow is refused before anything changes.
  const std::vector<datapoint> before = f.measured();
  EXPECT_FALSE(f.loadChannels(f.folder.path("one.txt"), "0", "1", "-1"));
  EXPECT_NE(f.host.messages.back().find("the energy must grow with the channel"),
            std::string::npos);
  EXPECT_TRUE(samePoints(f.measured(), before));

  // Chosen again, a file brings back the calibration it was last loaded with.
  ASSERT_TRUE(f.loadChannels(f.folder.path("one.txt"), "100", "2"));
  f.set("TFChannels.EditA", "7");
  f.set("TFChannels.EditB", "7");
  f.host.fileAnswers.push_back(f.folder.path("one.txt"));
  ASSERT_TRUE(f.session.click("TFChannels.ButFile"));
  EXPECT_EQ(f.text("TFChannels.EditA"), "100");
  EXPECT_EQ(f.text("TFChannels.EditB"), "2");
  EXPECT_EQ(f.text("TFChannels.EditC"), "0");
}

}  // namespace
}  // namespace tarvex
