#include "app/exchange_commands.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <stdexcept>
#include <vector>

#include "app/sample_tools.h"
#include "app/target_command.h"
#include "core/numtext.h"
#include "core/stopping.h"
#include "io/channel_file.h"
#include "io/data_file.h"
#include "io/files.h"
#include "state/session.h"

namespace tarvex {
namespace {

const char* const kIdfFilter =
    "IDF files (*.xnra; *.idf; *.xml)|*.xnra; *.idf; *.xml|All files (*.*)|*.*";

// The curves of the main chart, in drawing order, with the data first.
constexpr const char* kDataSeries = "ChartPrinc.SeriesExp";
constexpr const char* kCurveSeries[] = {"ChartPrinc.SeriesPrinc", "ChartPrinc.SeriesBessel",
                                        "ChartPrinc.SeriesGauss", "ChartPrinc.SeriesExtCS"};

std::string quoted(const std::string& path) {
  return "\"" + path + "\"";
}

ChartMode currentMode(const Session& s) {
  return s.nraMode() ? ChartMode::Nra : ChartMode::Meis;
}

// ---- Measured data in -------------------------------------------------------------------------

// Energies and counts as measured data points. Refuses (throwing) sets that are empty, too
// long or beyond single precision.
std::vector<datapoint> measuredPoints(const std::string& path, const std::vector<double>& energies,
                                      const std::vector<double>& counts) {
  if (energies.empty()) throw std::runtime_error("File Error! " + quoted(path) + " holds no data");
  if (energies.size() > static_cast<std::size_t>(kMaxDataEntries)) {
    throw std::runtime_error("File Error! " + quoted(path) + " holds " +
                             std::to_string(energies.size()) + " points, more than the " +
                             std::to_string(kMaxDataEntries) + " a data set takes");
  }
  std::vector<datapoint> points;
  points.reserve(energies.size() + 1);
  for (std::size_t i = 0; i < energies.size(); ++i) {
    const datapoint p{static_cast<float>(energies[i]), static_cast<float>(counts[i])};
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) {
      throw std::runtime_error("File Error! " + quoted(path) + ", point " + std::to_string(i + 1) +
                               " is beyond the range of the data (" + formatShortest(energies[i]) +
                               " keV, " + formatShortest(counts[i]) + ")");
    }
    points.push_back(p);
  }
  points.push_back({});  // the entry that ends a read, as the data-file reader leaves it
  return points;
}

// The mode a technique belongs to: resonant profiling to NRA, ion scattering to MEIS; none for
// others (the data go to the current mode).
std::optional<bool> nraTechnique(const std::string& technique) {
  std::string t;
  for (const char c : technique)
    t += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // An excitation curve (yield against the beam energy) is resonant profiling; a spectrum of a
  // nuclear reaction's particles or gammas (NRA, PIGE) is no curve of either mode.
  if (t == "NRP" || t == "RNRA" || t == "NRRA" || t == "RNRP") return true;
  if (t == "RBS" || t == "MEIS" || t == "LEIS" || t == "ERDA" || t == "ERD" || t == "EBS" ||
      t == "BS")
    return false;
  return std::nullopt;
}

// A beam named as "4He" or "1H": its mass number (as the mass, amu) and Z.
std::optional<std::pair<double, double>> particleOf(const std::string& name) {
  std::size_t i = 0;
  int a = 0;
  while (i < name.size() && std::isdigit(static_cast<unsigned char>(name[i])) && a < 1000)
    a = 10 * a + (name[i++] - '0');
  const Element* e = a > 0 ? findElement(name.substr(i)) : nullptr;
  if (e == nullptr) return std::nullopt;
  return std::pair<double, double>{static_cast<double>(a), static_cast<double>(e->z)};
}

// The beam and geometry a spectrum gives, in the fields of its mode; returns what was set.
std::string fillFields(Session& s, const IdfSpectrum& sp) {
  std::string set;
  const auto put = [&](const char* key, const std::optional<double>& v) {
    if (!v) return;
    s.setNumber(key, *v);
    set += set.empty() ? "" : ", ";
    set += s.controls().get(key).caption;
    set += " " + s.controls().text(key);
  };
  if (s.nraMode()) {
    if (sp.beamSpread) put("TFNRP.EditGauss", *sp.beamSpread * 1000.0);
    return set;
  }
  std::optional<double> mass = sp.beamMass, z = sp.beamZ;
  if (const auto particle = particleOf(sp.beamParticle)) {
    if (!mass) mass = particle->first;
    if (!z) z = particle->second;
  }
  put("TFMEIS.EditEnrg", sp.beamEnergy);
  put("TFMEIS.EditPmass", mass);
  put("TFMEIS.EditZp", z);
  put("TFMEIS.EditTIn", sp.incidenceAngle);
  std::optional<double> out = sp.exitAngle;
  if (!out && sp.incidenceAngle && sp.scatteringAngle &&
      (sp.geometry.empty() || sp.geometry == "IBM"))
    out = 180.0 - *sp.incidenceAngle - *sp.scatteringAngle;  // in the plane of incidence
  put("TFMEIS.EditTOut", out);
  // The field holds the whole broadening: the beam's spread and the detector's resolution.
  if (sp.beamSpread || sp.resolution) {
    const double beam = sp.beamSpread.value_or(0.0);
    const double detector = sp.resolution.value_or(0.0);
    put("TFMEIS.EditGauss", std::hypot(beam, detector) * 1000.0);
  }
  return set;
}

// An element or isotope name of a sample ("16O", "Hf ") as a formula's symbol ("O", "Hf").
std::string symbolOf(const std::string& name) {
  std::size_t i = 0;
  while (i < name.size() && (std::isdigit(static_cast<unsigned char>(name[i])) || name[i] == ' '))
    ++i;
  std::string symbol = name.substr(i);
  while (!symbol.empty() && symbol.back() == ' ')
    symbol.pop_back();
  return symbol;
}

// A fraction as a formula writes it: fixed notation, at most six decimals, no trailing zeros.
std::string fractionText(double f) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.6f", f);
  std::string t = buf;
  while (t.back() == '0')
    t.pop_back();
  if (t.back() == '.') t.pop_back();
  return t;
}

// The formulas of the layers for the Target window (atomic fractions, normalised, of the
// elements as symbols), at most its number of layers. Throws, before anything changes, for an
// element it does not know or a layer without elements.
std::vector<std::string> targetFormulas(const std::vector<IdfLayer>& layers,
                                        const std::string& path) {
  std::vector<std::string> formulas;
  for (std::size_t k = 0; k < layers.size() && k < kMaxTargetLayers; ++k) {
    double total = 0.0;
    for (const auto& [name, fraction] : layers[k].elements) {
      if (findElement(symbolOf(name)) == nullptr) {
        throw std::runtime_error("File Error! " + quoted(path) + ": the sample's element \"" +
                                 name + "\" is no element Tarvex knows");
      }
      total += fraction;
    }
    std::string formula;
    for (const auto& [name, fraction] : layers[k].elements) {
      const std::string count = total > 0.0 ? fractionText(fraction / total) : "0";
      if (count != "0") formula += symbolOf(name) + count;
    }
    if (formula.empty()) {
      throw std::runtime_error("File Error! " + quoted(path) + ": layer " + std::to_string(k + 1) +
                               " of the sample has no element");
    }
    formulas.push_back(formula);
  }
  return formulas;
}

// The layers of a sample in the Target window: thickness in thin-film units, the composition as
// a formula of atomic fractions.
void fillTargetLayers(Session& s, const std::vector<IdfLayer>& layers,
                      const std::vector<std::string>& formulas, const std::string& path) {
  const std::size_t n = formulas.size();
  ControlStore& c = s.controls();
  s.setNumber("TFTarget.EditLayers", static_cast<double>(n));
  for (std::size_t k = 0; k < n; ++k) {
    const std::string i = std::to_string(k + 1);
    c.setText("TFTarget.EditThick" + i, general(s, layers[k].thickness) + " 1e15/cm2");
    c.setText("TFTarget.EditFormula" + i, formulas[k]);
  }
  s.logAppend("Sample of " + fileNameOnly(path) + ": " + std::to_string(n) +
              " layers in the Target window" +
              (layers.size() > n ? " (the first " + std::to_string(n) + " of " +
                                       std::to_string(layers.size()) + ")"
                                 : std::string()));
}

void LoadIdf(Session& s) {
  WorkingState& st = s.state();
  const auto path =
      s.host().openFile(FileDialog{"Load IDF data", kIdfFilter, "xnra", st.lastDataFile});
  if (!path) return;
  st.lastDataFile = *path;
  std::string content;
  if (!readWholeFile(*path, &content, kMaxIdfBytes)) {
    throw std::runtime_error("File Error! Cannot read " + quoted(*path) +
                             " (no such file, or larger than " +
                             std::to_string(kMaxIdfBytes >> 20) + " MB)");
  }
  IdfDocument doc;
  try {
    doc = parseIdf(content, *path);
  } catch (const IdfError& e) {
    throw std::runtime_error(std::string("File Error! ") + e.what());
  }
  if (doc.spectra.empty() && doc.layers.empty()) {
    throw std::runtime_error("File Error! " + quoted(*path) + " holds no spectrum and no sample");
  }
  const std::vector<std::string> formulas = targetFormulas(doc.layers, *path);
  if (!doc.spectra.empty()) {
    std::size_t chosen = 0;
    if (doc.spectra.size() > 1) {
      std::vector<std::string> items;
      // Numbered, so that two spectra alike stay two choices.
      for (const IdfSpectrum& sp : doc.spectra)
        items.push_back(std::to_string(items.size() + 1) + ". " + sp.summary());
      const auto item = s.host().chooseItem("Spectra of " + fileNameOnly(*path), items);
      if (!item || *item < 0 || static_cast<std::size_t>(*item) >= items.size()) return;
      chosen = static_cast<std::size_t>(*item);
    }
    const IdfSpectrum& sp = doc.spectra[chosen];
    std::vector<double> energies;
    try {
      energies = sp.measuredEnergies(*path);
    } catch (const IdfError& e) {
      throw std::runtime_error(std::string("File Error! ") + e.what());
    }
    if (energies.empty()) {
      throw std::runtime_error("File Error! " + quoted(*path) + ", line " +
                               std::to_string(sp.line) + ": the spectrum holds no measured data");
    }
    std::vector<datapoint> points = measuredPoints(*path, energies, sp.measured.y);
    const std::optional<bool> nra = nraTechnique(sp.technique);
    if (nra && *nra != s.nraMode())
      s.applyChecked(*nra ? "TFOptions.RadioNRP" : "TFOptions.RadioMEIS", true);
    const std::string fields = fillFields(s, sp);
    adoptMeasuredData(s, *path, std::move(points));
    s.logAppend("IDF data: " + fileNameOnly(*path) + ", " + sp.summary() +
                (fields.empty() ? std::string() : "; " + fields));
  }
  if (!doc.layers.empty() && s.host().askYesNo("Use the sample of " + fileNameOnly(*path) + " (" +
                                               std::to_string(doc.layers.size()) +
                                               " layers) as the layers of the Target window?")) {
    fillTargetLayers(s, doc.layers, formulas, *path);
  }
}

// ---- Channel spectra --------------------------------------------------------------------------

ChannelCalibration calibrationFields(Session& s) {
  return {s.number("TFChannels.EditA"), s.number("TFChannels.EditB"), s.number("TFChannels.EditC")};
}

void showCalibration(Session& s, const ChannelCalibration& cal) {
  s.setNumber("TFChannels.EditA", cal.a);
  s.setNumber("TFChannels.EditB", cal.b);
  s.setNumber("TFChannels.EditC", cal.c);
}

void ChooseChannelFile(Session& s) {
  ControlStore& c = s.controls();
  const auto path = s.host().openFile(FileDialog{
      "Load channel spectrum",
      "Channel spectra (*.txt; *.dat; *.mca; *.csv)|*.txt; *.dat; *.mca; *.csv|All files (*.*)|*.*",
      "txt", c.text("TFChannels.EditFile")});
  if (!path) return;
  c.setText("TFChannels.EditFile", *path);
  // The calibration this file was last loaded with comes back with it.
  const auto& known = s.state().channelCalibrations;
  const auto it = known.find(fileNameOnly(*path));
  if (it != known.end()) {
    showCalibration(s, it->second);
    c.setText("TFChannels.PanelInfo", "The calibration last used with " + fileNameOnly(*path));
  } else {
    c.setText("TFChannels.PanelInfo", "");
  }
}

void LoadChannels(Session& s) {
  ControlStore& c = s.controls();
  const std::string path = c.text("TFChannels.EditFile");
  if (path.empty()) throw std::runtime_error("Choose a channel spectrum file first (\"...\")");
  const ChannelCalibration cal = calibrationFields(s);
  std::string content;
  if (!readWholeFile(path, &content, std::size_t{256} << 20)) {
    throw std::runtime_error("File Error! Cannot read " + quoted(path));
  }
  const ChannelRead r = readChannelText(content, static_cast<std::size_t>(kMaxDataEntries));
  if (r.counts.empty()) {
    throw std::runtime_error(
        "File Error! " + quoted(path) +
        (r.ok ? " holds no counts" : ", " + r.reason + "; nothing was loaded"));
  }
  if (const std::string fault = calibrationFault(cal, r.channels.front(), r.channels.back());
      !fault.empty())
    throw std::runtime_error("Channel spectrum: " + fault);
  std::vector<double> energies;
  energies.reserve(r.channels.size());
  for (const double ch : r.channels)
    energies.push_back(cal.energy(ch));
  adoptMeasuredData(s, path, measuredPoints(path, energies, r.counts),
                    r.ok ? std::string() : "File Error! " + quoted(path) + ", " + r.reason);
  s.state().channelCalibrations[fileNameOnly(path)] = cal;
  c.setText("TFChannels.PanelInfo", std::to_string(r.counts.size()) + " channels, " +
                                        formatG6(energies.front()) + " to " +
                                        formatG6(energies.back()) + " keV");
  s.logAppend("Channel spectrum " + fileNameOnly(path) + ": E = " + formatG6(cal.a) + " + " +
              formatG6(cal.b) + "*channel + " + formatG6(cal.c) + "*channel^2 keV");
}

// ---- Out --------------------------------------------------------------------------------------

struct ChartCurve {
  std::string title;
  std::vector<ChartPoint> points;  // sorted by x
};

std::vector<ChartCurve> shownCurves(Session& s) {
  std::vector<ChartCurve> out;
  const ChartMode mode = currentMode(s);
  for (const char* key : kCurveSeries) {
    const Series& series = s.charts().series(key, mode);
    if (series.points.empty()) continue;
    ChartCurve c{series.title, series.points};
    std::stable_sort(c.points.begin(), c.points.end(),
                     [](const ChartPoint& a, const ChartPoint& b) { return a.x < b.x; });
    out.push_back(std::move(c));
  }
  return out;
}

std::optional<double> valueAt(const std::vector<ChartPoint>& pts, double x) {
  if (pts.empty() || x < pts.front().x || x > pts.back().x) return std::nullopt;
  const auto hi = std::lower_bound(pts.begin(), pts.end(), x,
                                   [](const ChartPoint& p, double v) { return p.x < v; });
  if (hi->x == x || hi == pts.begin()) return hi->y;
  const auto lo = hi - 1;
  const double t = (x - lo->x) / (hi->x - lo->x);
  return lo->y + t * (hi->y - lo->y);
}

std::string csvField(const std::string& text) {
  if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
  std::string out = "\"";
  for (const char c : text) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

void ExportCsv(Session& s) {
  const std::string text = chartCsv(s);
  WorkingState& st = s.state();
  const auto path = s.host().saveFile(FileDialog{
      "Export CSV", "CSV files (*.csv)|*.csv|All files (*.*)|*.*", "csv",
      changeExtension(st.exportFileName.empty() ? "spectrum" : st.exportFileName, ".csv")});
  if (!path) return;
  writeFileAtomically(*path, text);
  s.SetStatus("Exported " + fileNameOnly(*path));
}

void ExportIdf(Session& s) {
  const IdfDocument doc = analysisDocument(s);
  WorkingState& st = s.state();
  const auto path = s.host().saveFile(FileDialog{
      "Export IDF", kIdfFilter, "xnra",
      changeExtension(st.exportFileName.empty() ? "spectrum" : st.exportFileName, ".xnra")});
  if (!path) return;
  writeFileAtomically(*path, writeIdf(doc));
  s.SetStatus("Exported " + fileNameOnly(*path));
}

// "1H", "4He": the usual name of a beam of mass and Z.
std::string particleName(double mass, double z) {
  const int zi = static_cast<int>(std::lround(z));
  if (zi < 1 || zi > kLastElement || !(mass > 0)) return {};
  return std::to_string(std::lround(mass)) + elementByZ(zi).symbol;
}

}  // namespace

IdfDocument analysisDocument(Session& s) {
  IdfDocument doc;
  doc.note = "written by Tarvex";
  IdfSpectrum sp;
  sp.channels = false;
  const bool nra = s.nraMode();
  const ControlStore& c = s.controls();
  const auto field = [&](const char* key) -> std::optional<double> {
    try {
      return s.number(key);
    } catch (const std::exception&) {
      return std::nullopt;  // a field being typed in: left out
    }
  };
  if (nra) {
    sp.technique = "NRP";
    sp.note = "resonant nuclear reaction profiling: yield against the beam energy";
    if (const auto spread = field("TFNRP.EditGauss")) sp.beamSpread = *spread / 1000.0;
  } else {
    sp.technique = "MEIS";
    sp.beamEnergy = field("TFMEIS.EditEnrg");
    sp.beamMass = field("TFMEIS.EditPmass");
    sp.beamZ = field("TFMEIS.EditZp");
    if (sp.beamMass && sp.beamZ) sp.beamParticle = particleName(*sp.beamMass, *sp.beamZ);
    sp.incidenceAngle = field("TFMEIS.EditTIn");
    sp.exitAngle = field("TFMEIS.EditTOut");
    if (sp.incidenceAngle && sp.exitAngle)
      sp.scatteringAngle = 180.0 - *sp.incidenceAngle - *sp.exitAngle;
    if (const auto spread = field("TFMEIS.EditGauss")) sp.resolution = *spread / 1000.0;
  }
  // The measured energies as measured (the chart shows them moved by the shift).
  const WorkingState& st = s.state();
  if (st.measuredInNraMode == nra) {
    for (std::size_t i = 0; i + 1 < st.measuredPoints.size(); ++i) {
      sp.measured.x.push_back(st.measuredPoints[i].x);
      sp.measured.y.push_back(st.measuredPoints[i].y);
    }
  }
  for (const ChartCurve& curve : shownCurves(s)) {
    IdfCurve out;
    out.name = curve.title;
    for (const ChartPoint& p : curve.points) {
      out.x.push_back(p.x);
      out.y.push_back(p.y);
    }
    sp.simulated.push_back(std::move(out));
  }
  doc.spectra.push_back(std::move(sp));
  if (c.checked("TFTarget.CheckLayered")) {
    try {
      for (const DeepLayer& layer : readLayeredInput(s).layers) {
        IdfLayer out;
        out.thickness = layer.arealDensity;
        const std::vector<FormulaPart> parts = parseFormula(layer.name);
        double atoms = 0.0;
        for (const FormulaPart& p : parts)
          atoms += p.count;
        for (const FormulaPart& p : parts)
          out.elements.emplace_back(elementByZ(p.z).symbol, p.count / atoms);
        doc.layers.push_back(std::move(out));
      }
    } catch (const std::exception&) {
      doc.layers.clear();  // a target the window cannot calculate either: no sample
    }
  }
  return doc;
}

std::string chartCsv(Session& s) {
  const std::vector<ChartCurve> curves = shownCurves(s);
  std::vector<ChartPoint> data = s.charts().series(kDataSeries, currentMode(s)).points;
  std::vector<double> xs;
  for (const ChartPoint& p : data)
    xs.push_back(p.x);
  if (xs.empty()) {
    for (const ChartCurve& c : curves) {
      for (const ChartPoint& p : c.points)
        xs.push_back(p.x);
    }
    std::sort(xs.begin(), xs.end());
    xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
  }
  std::string out = s.nraMode() ? "Beam energy (keV)" : "Energy (keV)";
  if (!data.empty()) out += ",Measured (counts)";
  for (const ChartCurve& c : curves) {
    out += ',';
    out += csvField(c.title + " (counts)");
  }
  if (!data.empty()) {
    for (const ChartCurve& c : curves) {
      out += ',';
      out += csvField("Measured - " + c.title + " (counts)");
    }
  }
  out += "\n";
  for (std::size_t i = 0; i < xs.size(); ++i) {
    out += formatShortest(xs[i]);
    if (!data.empty()) {
      out += ',';
      out += formatShortest(data[i].y);
    }
    std::vector<std::optional<double>> at;
    for (const ChartCurve& c : curves) {
      at.push_back(valueAt(c.points, xs[i]));
      out += ",";
      if (at.back()) out += formatShortest(*at.back());
    }
    if (!data.empty()) {
      for (const auto& v : at) {
        out += ",";
        if (v) out += formatShortest(data[i].y - *v);
      }
    }
    out += "\n";
  }
  return out;
}

void registerExchangeActions(Session& s) {
  s.registerAction("LoadIdf", [&s] { LoadIdf(s); });
  s.registerAction("ExportIdf", [&s] { ExportIdf(s); });
  s.registerAction("ExportCsv", [&s] { ExportCsv(s); });
  s.registerAction("ChooseChannelFile", [&s] { ChooseChannelFile(s); });
  s.registerAction("LoadChannels", [&s] { LoadChannels(s); });
}

}  // namespace tarvex
