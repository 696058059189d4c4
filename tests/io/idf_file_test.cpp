#include "io/idf_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "io/files.h"

namespace tarvex {
namespace {

std::string fixture(const std::string& file) {
  std::string s;
  EXPECT_TRUE(
      readWholeFile(std::string(TARVEX_SOURCE_DIR) + "/tests/data/idf/" + file, &s, 1 << 24))
      << file;
  return s;
}

// Another program's whole analysis: the layers, the beam, the geometry, the calibration and the
// curves are read; that program's own additions (its namespace) are skipped.
TEST(IdfFile, ReadsAnotherProgramsAnalysis) {
  const IdfDocument doc = parseIdf(fixture("rbs_rough.xnra"), "rbs_rough.xnra");
  ASSERT_EQ(doc.layers.size(), 2u);
  EXPECT_DOUBLE_EQ(doc.layers[0].thickness, 1000.0);
  ASSERT_EQ(doc.layers[0].elements.size(), 2u);
  EXPECT_EQ(doc.layers[0].elements[0].first, "O");
  EXPECT_DOUBLE_EQ(doc.layers[0].elements[0].second, 0.6);
  EXPECT_EQ(doc.layers[0].elements[1].first, "Al");
  EXPECT_DOUBLE_EQ(doc.layers[1].thickness, 10000.0);
  EXPECT_EQ(doc.layers[1].elements[0].first, "C");

  ASSERT_EQ(doc.spectra.size(), 1u);
  const IdfSpectrum& sp = doc.spectra[0];
  EXPECT_EQ(sp.technique, "RBS");
  EXPECT_EQ(sp.beamParticle, "4He");
  EXPECT_DOUBLE_EQ(*sp.beamZ, 2.0);
  EXPECT_NEAR(*sp.beamMass, 4.0026, 1e-4);
  EXPECT_DOUBLE_EQ(*sp.beamEnergy, 1500.0);
  EXPECT_DOUBLE_EQ(*sp.beamSpread, 0.0);
  EXPECT_NEAR(*sp.beamFluence, 1.27323954473516e14, 1e3);
  EXPECT_DOUBLE_EQ(*sp.incidenceAngle, 25.0);
  EXPECT_DOUBLE_EQ(*sp.scatteringAngle, 120.0);
  EXPECT_DOUBLE_EQ(*sp.exitAngle, 35.0);
  EXPECT_NEAR(*sp.solidAngle, 7.85398163397448, 1e-12);
  EXPECT_DOUBLE_EQ(*sp.resolution, 15.0);
  ASSERT_TRUE(sp.calibration);
  EXPECT_DOUBLE_EQ(sp.calibration->a, 0.0);
  EXPECT_DOUBLE_EQ(sp.calibration->b, 1.0);
  EXPECT_TRUE(sp.channels);
  EXPECT_EQ(sp.measured.x, (std::vector<double>{0, 1}));
  EXPECT_EQ(sp.measured.y, (std::vector<double>{0, 0}));
  EXPECT_EQ(sp.measuredEnergies("f"), (std::vector<double>{0, 1}));

  // The total, the pile-up and the per-element and per-isotope curves, named as drawn.
  ASSERT_GE(sp.simulated.size(), 3u);
  EXPECT_EQ(sp.simulated[0].name, "total");
  EXPECT_GT(sp.simulated[0].x.size(), 1000u);
  EXPECT_EQ(sp.simulated[0].x.size(), sp.simulated[0].y.size());
  EXPECT_EQ(sp.simulated[1].name, "pileup");
  EXPECT_EQ(sp.simulated[2].name, "C");
  EXPECT_NE(sp.summary().find("RBS, 4He 1500 keV, 120 deg, 2 points in channels"),
            std::string::npos)
      << sp.summary();
}

IdfSpectrum richSpectrum() {
  IdfSpectrum sp;
  sp.technique = "MEIS";
  sp.beamParticle = "1H";
  sp.beamZ = 1;
  sp.beamMass = 1.00782503207;
  sp.beamEnergy = 100.0;
  sp.beamSpread = 0.1;
  sp.beamFluence = 1e13;
  sp.incidenceAngle = 0.0;
  sp.scatteringAngle = 125.26438968275465;
  sp.exitAngle = 54.735610317245346;
  sp.solidAngle = 0.25;
  sp.resolution = 0.3;
  sp.channels = false;
  sp.measured = {"", false, {90.1, 90.2, 1.0 / 3.0}, {1e-300, 0.0, 12345.678901234567}};
  sp.simulated = {{"Numeric", false, {90.1, 90.2}, {1.0, 2.0}}, {"Hf", true, {90.1}, {0.5}}};
  sp.note = "made & kept <here>";
  return sp;
}

// What this program writes reads back equal, to the last bit of every number.
TEST(IdfFile, WrittenDocumentsReadBackEqual) {
  IdfDocument doc;
  doc.note = "round trip";
  doc.layers = {{2.5, {{"Hf", 1.0 / 3.0}, {"O", 2.0 / 3.0}}}, {1e4, {{"Si", 1.0}}}};
  doc.spectra.push_back(richSpectrum());
  IdfSpectrum channels;
  channels.technique = "RBS";
  channels.calibration = IdfCalibration{12.5, 1.75, 1e-5};
  channels.measured = {"", false, {0, 1, 2}, {5, 6, 7}};
  doc.spectra.push_back(channels);

  const IdfDocument back = parseIdf(writeIdf(doc), "back.xml");
  EXPECT_EQ(back.note, doc.note);
  ASSERT_EQ(back.layers.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(back.layers[i].thickness, doc.layers[i].thickness);
    EXPECT_EQ(back.layers[i].elements, doc.layers[i].elements);
  }
  ASSERT_EQ(back.spectra.size(), 2u);
  const IdfSpectrum& a = doc.spectra[0];
  const IdfSpectrum& b = back.spectra[0];
  EXPECT_EQ(b.technique, a.technique);
  EXPECT_EQ(b.beamParticle, a.beamParticle);
  EXPECT_EQ(b.beamZ, a.beamZ);
  EXPECT_EQ(b.beamMass, a.beamMass);
  EXPECT_EQ(b.beamEnergy, a.beamEnergy);
  EXPECT_EQ(b.beamSpread, a.beamSpread);
  EXPECT_EQ(b.beamFluence, a.beamFluence);
  EXPECT_EQ(b.incidenceAngle, a.incidenceAngle);
  EXPECT_EQ(b.scatteringAngle, a.scatteringAngle);
  EXPECT_EQ(b.exitAngle, a.exitAngle);
  EXPECT_EQ(b.solidAngle, a.solidAngle);
  EXPECT_EQ(b.resolution, a.resolution);
  EXPECT_FALSE(b.calibration);
  EXPECT_FALSE(b.channels);
  EXPECT_EQ(b.note, a.note);
  EXPECT_EQ(b.measured.x, a.measured.x);
  EXPECT_EQ(b.measured.y, a.measured.y);
  ASSERT_EQ(b.simulated.size(), 2u);
  EXPECT_EQ(b.simulated[0].name, "Numeric");
  EXPECT_FALSE(b.simulated[0].partial);
  EXPECT_EQ(b.simulated[1].name, "Hf");
  EXPECT_TRUE(b.simulated[1].partial);
  EXPECT_EQ(b.simulated[1].y, a.simulated[1].y);

  const IdfSpectrum& c = back.spectra[1];
  EXPECT_TRUE(c.channels);
  ASSERT_TRUE(c.calibration);
  EXPECT_EQ(c.calibration->c, 1e-5);
  EXPECT_EQ(c.measuredEnergies("f"),
            (std::vector<double>{12.5, 12.5 + 1.75 + 1e-5, 12.5 + (1.75 + 2e-5) * 2}));
  EXPECT_FALSE(c.beamEnergy);
}

// Values in other units than the program's are converted; the IDF namespace under a prefix of
// its own is read like the default one.
TEST(IdfFile, ConvertsUnitsAndReadsPrefixedDocuments) {
  const std::string text = R"(<?xml version="1.0"?>
<i:idf xmlns:i="http://idf.schemas.itn.pt"><i:sample>
 <i:structure><i:layeredstructure><i:layers><i:layer>
  <i:layerthickness units="at/cm2">2e17</i:layerthickness>
  <i:layerelements><i:layerelement><i:name>Si</i:name>
   <i:concentration units="%">50</i:concentration></i:layerelement></i:layerelements>
 </i:layer></i:layers></i:layeredstructure></i:structure>
 <i:spectra><i:spectrum>
  <i:beam><i:beamenergy units="MeV">2.0</i:beamenergy></i:beam>
  <i:geometry><i:scatteringangle units="rad">3.141592653589793</i:scatteringangle></i:geometry>
  <i:data><i:simpledata><i:xaxis><i:axisname>energy</i:axisname><i:axisunit>MeV</i:axisunit>
   </i:xaxis><i:x>1.5 1.6</i:x><i:y>3 4</i:y></i:simpledata></i:data>
 </i:spectrum></i:spectra></i:sample></i:idf>)";
  const IdfDocument doc = parseIdf(text, "p.xml");
  ASSERT_EQ(doc.layers.size(), 1u);
  EXPECT_DOUBLE_EQ(doc.layers[0].thickness, 200.0);
  EXPECT_DOUBLE_EQ(doc.layers[0].elements[0].second, 0.5);
  ASSERT_EQ(doc.spectra.size(), 1u);
  EXPECT_DOUBLE_EQ(*doc.spectra[0].beamEnergy, 2000.0);
  EXPECT_DOUBLE_EQ(*doc.spectra[0].scatteringAngle, 180.0);
  EXPECT_FALSE(doc.spectra[0].channels);
  EXPECT_EQ(doc.spectra[0].measuredEnergies("p.xml"), (std::vector<double>{1500.0, 1600.0}));
}

std::string spectrumDoc(const std::string& inside) {
  return "<idf xmlns=\"http://idf.schemas.itn.pt\">\n<sample>\n<spectra>\n<spectrum>\n" + inside +
         "\n</spectrum>\n</spectra>\n</sample>\n</idf>\n";
}

// Anything malformed is refused with the file and the line of the fault named.
TEST(IdfFile, RefusesMalformedDocumentsNamingTheLine) {
  const struct {
    std::string content;
    std::string message;
  } cases[] = {
      {"<idf><sample>\n<spectra>\n</idf>", "bad.xml, line 3: no XML"},
      {"", "bad.xml, line 1: no XML"},
      {"<?xml version=\"1.0\"?>\n<simnra/>", "bad.xml, line 2: the root element is <simnra>"},
      {"<x:idf xmlns:x=\"other\"/>", "the root element is <x:idf>"},
      {spectrumDoc("<beam><beamenergy units=\"keV\">nan</beamenergy></beam>"),
       "bad.xml, line 5: <beamenergy> holds \"nan\", which is no finite number"},
      {spectrumDoc("<beam><beamenergy units=\"furlong\">1</beamenergy></beam>"),
       "in units \"furlong\" (read: keV, eV, MeV)"},
      {spectrumDoc("<data><simpledata><x>1 2 3</x>\n<y>1 2</y></simpledata></data>"),
       "line 6: the data hold 3 x and 2 y values"},
      {spectrumDoc("<data><simpledata><x>1 2</x><y>1 1e999</y></simpledata></data>"),
       "\"1e999\", which is no finite number"},
      {spectrumDoc("<data><datamode>compact</datamode></data>"), "data mode \"compact\""},
      {spectrumDoc("<calibrations><energycalibrations><energycalibration>"
                   "<calibrationparameters><calibrationparameter>1</calibrationparameter>"
                   "</calibrationparameters></energycalibration></energycalibrations>"
                   "</calibrations>"),
       "an energy calibration with 1 parameters"},
      {"<idf><sample><structure><layeredstructure><layers><layer><layerthickness units=\"nm\">"
       "5</layerthickness></layer></layers></layeredstructure></structure></sample></idf>",
       "<layerthickness> is in units \"nm\""},
      {"<idf><sample><structure><layeredstructure><layers><layer><layerthickness>5"
       "</layerthickness><layerelements><layerelement><name>O</name><concentration>1.5"
       "</concentration></layerelement></layerelements></layer></layers></layeredstructure>"
       "</structure></sample></idf>",
       "a concentration outside 0 to 1"},
  };
  for (const auto& c : cases) {
    try {
      parseIdf(c.content, "bad.xml");
      ADD_FAILURE() << "accepted: " << c.content;
    } catch (const IdfError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos)
          << e.what() << "\nexpected: " << c.message;
    }
  }
}

// Channel data without a calibration can be listed but not turned into energies; hostile
// sizes are refused before anything is built.
TEST(IdfFile, MissingCalibrationAndHugeDocuments) {
  const IdfDocument doc =
      parseIdf(spectrumDoc("<data><simpledata><x>0 1</x><y>3 4</y></simpledata></data>"), "c.xml");
  ASSERT_EQ(doc.spectra.size(), 1u);
  EXPECT_TRUE(doc.spectra[0].channels);
  try {
    doc.spectra[0].measuredEnergies("c.xml");
    ADD_FAILURE();
  } catch (const IdfError& e) {
    EXPECT_STREQ(e.what(),
                 "c.xml, line 4: the spectrum's data are in channels and it gives no energy "
                 "calibration");
  }

  EXPECT_THROW(parseIdf(std::string(kMaxIdfBytes + 1, ' '), "big.xml"), IdfError);
  std::string many;
  many.reserve(2 * (kMaxIdfPoints + 1));
  for (std::size_t i = 0; i <= kMaxIdfPoints; ++i)
    many += "1 ";
  try {
    parseIdf(spectrumDoc("<data><simpledata><y>" + many + "</y></simpledata></data>"), "m.xml");
    ADD_FAILURE();
  } catch (const IdfError& e) {
    EXPECT_NE(std::string(e.what()).find("more than 1048576 values"), std::string::npos);
  }
}

}  // namespace
}  // namespace tarvex
