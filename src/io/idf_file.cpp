#include "io/idf_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <pugixml.hpp>
#include <sstream>

#include "core/numtext.h"

namespace tarvex {
namespace {

std::string trimmed(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r\n");
  return std::string(s.substr(first, last - first + 1));
}

// Reads the IDF elements of a document: names without a prefix, or with a prefix the root binds
// to the IDF namespace. Other programs' additions (their own prefixes) are never matched.
class IdfReader {
 public:
  IdfReader(std::string_view content, std::string fileName, const pugi::xml_node& root)
      : content_(content), file_(std::move(fileName)) {
    for (const pugi::xml_attribute a : root.attributes()) {
      const std::string name = a.name();
      if (name.rfind("xmlns:", 0) == 0 && std::string_view(a.value()) == kIdfNamespace)
        idfPrefixes_.push_back(name.substr(6));
    }
  }

  [[noreturn]] void fail(const pugi::xml_node& at, const std::string& why) const {
    fail(at.offset_debug(), why);
  }
  [[noreturn]] void fail(std::ptrdiff_t offset, const std::string& why) const {
    throw IdfError(file_ + ", line " + std::to_string(lineAt(offset)) + ": " + why);
  }
  long long lineAt(std::ptrdiff_t offset) const { return xmlLineAt(content_, offset); }

  // The IDF local name of an element, or "" for an element of another namespace.
  std::string local(const pugi::xml_node& n) const {
    if (n.type() != pugi::node_element) return {};
    const std::string name = n.name();
    const auto colon = name.find(':');
    if (colon == std::string::npos) return name;
    const std::string prefix = name.substr(0, colon);
    if (std::find(idfPrefixes_.begin(), idfPrefixes_.end(), prefix) == idfPrefixes_.end())
      return {};
    return name.substr(colon + 1);
  }
  pugi::xml_node child(const pugi::xml_node& n, std::string_view name) const {
    for (pugi::xml_node c : n.children()) {
      if (local(c) == name) return c;
    }
    return {};
  }
  std::vector<pugi::xml_node> all(const pugi::xml_node& n, std::string_view name) const {
    std::vector<pugi::xml_node> out;
    for (pugi::xml_node c : n.children()) {
      if (local(c) == name) out.push_back(c);
    }
    return out;
  }
  // A path of children ("beam/beamenergy"); an empty node where any step is missing.
  pugi::xml_node path(pugi::xml_node n, std::string_view steps) const {
    while (n && !steps.empty()) {
      const auto slash = steps.find('/');
      n = child(n, steps.substr(0, slash));
      steps = slash == std::string_view::npos ? std::string_view{} : steps.substr(slash + 1);
    }
    return n;
  }

  std::string text(const pugi::xml_node& n) const { return trimmed(n.child_value()); }

  double number(const pugi::xml_node& n, std::string_view token) const {
    std::string t(token);
    if (!t.empty() && t[0] == '+') t.erase(0, 1);
    double v = 0.0;
    const auto r = std::from_chars(t.data(), t.data() + t.size(), v);
    if (t.empty() || r.ec != std::errc{} || r.ptr != t.data() + t.size() || !std::isfinite(v)) {
      fail(n, "<" + std::string(n.name()) + "> holds \"" + printable(token) +
                  "\", which is no finite number");
    }
    return v;
  }
  double number(const pugi::xml_node& n) const { return number(n, text(n)); }

  // A value with its units attribute scaled to the program's unit; units not in the table are
  // refused with what was expected.
  double valueIn(const pugi::xml_node& n,
                 std::initializer_list<std::pair<const char*, double>> units) const {
    const std::string u = lowerAscii(trimmed(n.attribute("units").value()));
    const double v = number(n);
    if (u.empty()) return v * units.begin()->second;
    std::string known;
    for (const auto& [name, scale] : units) {
      if (u == lowerAscii(name)) return v * scale;
      known += known.empty() ? "" : ", ";
      known += name;
    }
    fail(n, "<" + std::string(n.name()) + "> is in units \"" + printable(u) + "\" (read: " + known +
                ")");
  }
  std::optional<double> optionalIn(const pugi::xml_node& parent, std::string_view steps,
                                   std::initializer_list<std::pair<const char*, double>> units) {
    const pugi::xml_node n = path(parent, steps);
    if (!n || text(n).empty()) return std::nullopt;
    return valueIn(n, units);
  }

  std::vector<double> list(const pugi::xml_node& n) const {
    std::vector<double> out;
    const std::string_view s = n.child_value();
    std::size_t i = 0;
    while (i < s.size()) {
      while (i < s.size() &&
             (s[i] == ' ' || s[i] == '\t' || s[i] == '\r' || s[i] == '\n' || s[i] == ','))
        ++i;
      std::size_t j = i;
      while (j < s.size() && s[j] != ' ' && s[j] != '\t' && s[j] != '\r' && s[j] != '\n' &&
             s[j] != ',')
        ++j;
      if (j == i) break;
      if (out.size() >= kMaxIdfPoints) {
        fail(n, "<" + std::string(n.name()) + "> holds more than " + std::to_string(kMaxIdfPoints) +
                    " values");
      }
      out.push_back(number(n, s.substr(i, j - i)));
      i = j;
    }
    return out;
  }

  static std::string printable(std::string_view s) {
    std::string out;
    for (const char c : s.substr(0, 40)) {
      const auto u = static_cast<unsigned char>(c);
      out += (u < 0x20 || u == 0x7f) ? '?' : c;
    }
    if (s.size() > 40) out += "...";
    return out;
  }

  long long line(const pugi::xml_node& n) const { return lineAt(n.offset_debug()); }

 private:
  std::string_view content_;
  std::string file_;
  std::vector<std::string> idfPrefixes_;
};

constexpr std::initializer_list<std::pair<const char*, double>> kEnergyUnits = {
    {"keV", 1.0}, {"eV", 1e-3}, {"MeV", 1e3}};
constexpr std::initializer_list<std::pair<const char*, double>> kAngleUnits = {
    {"degree", 1.0}, {"deg", 1.0}, {"degrees", 1.0}, {"rad", 180.0 / std::numbers::pi}};

// x and y of <simpledata>; the spectrum's axis from the x axis name and unit.
IdfCurve readSimpleData(const IdfReader& r, const pugi::xml_node& data, bool* channels) {
  IdfCurve curve;
  const pugi::xml_node mode = r.child(data, "datamode");
  if (mode && !r.text(mode).empty() && lowerAscii(r.text(mode)) != "simple") {
    r.fail(mode, "data mode \"" + IdfReader::printable(r.text(mode)) +
                     "\" is not read (only simple x and y lists)");
  }
  const pugi::xml_node simple = r.child(data, "simpledata");
  if (!simple) return curve;
  const std::string axis = lowerAscii(r.text(r.path(simple, "xaxis/axisname")));
  const pugi::xml_node unitNode = r.path(simple, "xaxis/axisunit");
  const std::string unit = lowerAscii(r.text(unitNode));
  double scale = 1.0;
  bool inChannels = true;
  if (axis == "energy" || (axis.empty() && (unit == "kev" || unit == "mev" || unit == "ev"))) {
    inChannels = false;
    if (unit == "mev") {
      scale = 1e3;
    } else if (unit == "ev") {
      scale = 1e-3;
    } else if (!unit.empty() && unit != "kev") {
      r.fail(unitNode,
             "an energy axis in \"" + IdfReader::printable(unit) + "\" (read: keV, eV, MeV)");
    }
  } else if (!axis.empty() && axis != "channel" && axis != "channels") {
    r.fail(simple, "an x axis of \"" + IdfReader::printable(axis) + "\" (read: channel or energy)");
  }
  if (channels) *channels = inChannels;
  const pugi::xml_node xs = r.child(simple, "x");
  const pugi::xml_node ys = r.child(simple, "y");
  if (ys) curve.y = r.list(ys);
  if (xs) {
    curve.x = r.list(xs);
    for (double& v : curve.x)
      v *= scale;
  } else {
    for (std::size_t i = 0; i < curve.y.size(); ++i)
      curve.x.push_back(static_cast<double>(i));
  }
  if (curve.x.size() != curve.y.size()) {
    r.fail(ys ? ys : simple, "the data hold " + std::to_string(curve.x.size()) + " x and " +
                                 std::to_string(curve.y.size()) + " y values");
  }
  return curve;
}

IdfSpectrum readSpectrum(IdfReader& r, const pugi::xml_node& sp) {
  IdfSpectrum out;
  out.line = r.line(sp);
  out.note = r.text(r.path(sp, "notes/note"));
  const pugi::xml_node beam = r.child(sp, "beam");
  out.beamParticle = r.text(r.child(beam, "beamparticle"));
  if (const pugi::xml_node z = r.child(beam, "beamZ"); z && !r.text(z).empty())
    out.beamZ = r.number(z);
  out.beamMass = r.optionalIn(beam, "beammass", {{"amu", 1.0}, {"u", 1.0}});
  out.beamEnergy = r.optionalIn(beam, "beamenergy", kEnergyUnits);
  out.beamSpread = r.optionalIn(beam, "beamenergyspread", kEnergyUnits);
  out.beamFluence = r.optionalIn(beam, "beamfluence", {{"#particles", 1.0}, {"particles", 1.0}});
  const pugi::xml_node geometry = r.child(sp, "geometry");
  out.geometry = r.text(r.child(geometry, "geometrytype"));
  out.incidenceAngle = r.optionalIn(geometry, "incidenceangle", kAngleUnits);
  out.scatteringAngle = r.optionalIn(geometry, "scatteringangle", kAngleUnits);
  out.exitAngle = r.optionalIn(geometry, "exitangle", kAngleUnits);
  out.solidAngle = r.optionalIn(sp, "detection/detector/solidangle", {{"msr", 1.0}, {"sr", 1e3}});
  out.resolution = r.optionalIn(sp,
                                "calibrations/detectorresolutions/detectorresolution/"
                                "resolutionparameters/resolutionparameter",
                                kEnergyUnits);
  if (const pugi::xml_node cal =
          r.path(sp, "calibrations/energycalibrations/energycalibration/calibrationparameters")) {
    const auto params = r.all(cal, "calibrationparameter");
    if (params.size() < 2 || params.size() > 3) {
      r.fail(cal, "an energy calibration with " + std::to_string(params.size()) +
                      " parameters (read: a and b, and c for a quadratic term)");
    }
    IdfCalibration c;
    c.a = r.valueIn(params[0], kEnergyUnits);
    c.b = r.valueIn(params[1], {{"keV/channel", 1.0}, {"eV/channel", 1e-3}, {"MeV/channel", 1e3}});
    if (params.size() == 3) {
      c.c = r.valueIn(params[2], {{"keV/channel^2", 1.0},
                                  {"keV/channel2", 1.0},
                                  {"eV/channel^2", 1e-3},
                                  {"MeV/channel^2", 1e3}});
    }
    if (c.b == 0.0 && c.c == 0.0) r.fail(cal, "an energy calibration with no slope");
    out.calibration = c;
  }
  out.technique = r.text(r.path(sp, "reactions/technique"));
  if (const pugi::xml_node data = r.child(sp, "data"))
    out.measured = readSimpleData(r, data, &out.channels);
  for (const pugi::xml_node sim : r.all(r.path(sp, "process/simulations"), "simulation")) {
    bool channels = out.channels;
    IdfCurve curve = readSimpleData(r, sim, &channels);
    if (curve.x.empty()) continue;
    if (channels != out.channels) {
      r.fail(sim, std::string("a simulated curve in ") + (channels ? "channels" : "keV") +
                      " beside data in " + (out.channels ? "channels" : "keV"));
    }
    const std::string type = r.text(r.child(sim, "simulationtype"));
    const std::string particle = r.text(r.child(sim, "initialtargetparticle"));
    const std::string note = r.text(r.path(sim, "notes/note"));
    curve.partial = type.rfind("partial", 0) == 0 && !particle.empty();
    curve.name = curve.partial ? particle : !note.empty() ? note : type;
    out.simulated.push_back(std::move(curve));
  }
  return out;
}

IdfLayer readLayer(IdfReader& r, const pugi::xml_node& layer) {
  IdfLayer out;
  const pugi::xml_node t = r.child(layer, "layerthickness");
  if (!t) r.fail(layer, "a layer without <layerthickness>");
  out.thickness = r.valueIn(t, {{"1e15at/cm2", 1.0}, {"1e15 at/cm2", 1.0}, {"at/cm2", 1e-15}});
  if (out.thickness < 0) r.fail(t, "a negative layer thickness");
  for (const pugi::xml_node e : r.all(r.child(layer, "layerelements"), "layerelement")) {
    const std::string name = r.text(r.child(e, "name"));
    if (name.empty()) r.fail(e, "a layer element without a name");
    const pugi::xml_node c = r.child(e, "concentration");
    if (!c) r.fail(e, "the layer element " + IdfReader::printable(name) + " has no concentration");
    const double v = r.valueIn(c, {{"fraction", 1.0}, {"%", 0.01}, {"at.%", 0.01}});
    if (v < 0 || v > 1) r.fail(c, "a concentration outside 0 to 1");
    out.elements.emplace_back(name, v);
  }
  return out;
}

// ---- Writing ------------------------------------------------------------------------------------

std::string numberList(const std::vector<double>& values) {
  std::string s;
  s.reserve(values.size() * 12);
  for (const double v : values) {
    if (!s.empty()) s += ' ';
    s += formatShortest(v);
  }
  return s;
}

pugi::xml_node addText(pugi::xml_node parent, const char* name, const std::string& text) {
  pugi::xml_node n = parent.append_child(name);
  n.text().set(text.c_str());
  return n;
}

void addValue(pugi::xml_node parent, const char* name, const std::optional<double>& v,
              const char* units, const char* mode = nullptr) {
  if (!v) return;
  pugi::xml_node n = addText(parent, name, formatShortest(*v));
  if (mode) n.append_attribute("mode") = mode;
  n.append_attribute("units") = units;
}

void addSimpleData(pugi::xml_node parent, const IdfCurve& curve, bool channels) {
  addText(parent, "datamode", "simple");
  addText(parent, "channelmode", "left");
  pugi::xml_node simple = parent.append_child("simpledata");
  pugi::xml_node x = simple.append_child("xaxis");
  addText(x, "axisname", channels ? "channel" : "energy");
  addText(x, "axisunit", channels ? "#" : "keV");
  pugi::xml_node y = simple.append_child("yaxis");
  addText(y, "axisname", "yield");
  addText(y, "axisunit", "counts");
  addText(simple, "x", numberList(curve.x));
  addText(simple, "y", numberList(curve.y));
}

void addSpectrum(pugi::xml_node spectra, const IdfSpectrum& sp) {
  pugi::xml_node s = spectra.append_child("spectrum");
  if (!sp.note.empty()) addText(s.append_child("notes"), "note", sp.note);
  pugi::xml_node beam = s.append_child("beam");
  if (!sp.beamParticle.empty()) addText(beam, "beamparticle", sp.beamParticle);
  if (sp.beamZ) addText(beam, "beamZ", formatShortest(*sp.beamZ));
  addValue(beam, "beammass", sp.beamMass, "amu");
  addValue(beam, "beamenergy", sp.beamEnergy, "keV");
  addValue(beam, "beamenergyspread", sp.beamSpread, "keV", "FWHM");
  addValue(beam, "beamfluence", sp.beamFluence, "#particles");
  pugi::xml_node geometry = s.append_child("geometry");
  addText(geometry, "geometrytype", sp.geometry.empty() ? "IBM" : sp.geometry);
  addValue(geometry, "incidenceangle", sp.incidenceAngle, "degree");
  addValue(geometry, "scatteringangle", sp.scatteringAngle, "degree");
  addValue(geometry, "exitangle", sp.exitAngle, "degree");
  if (sp.solidAngle) {
    addValue(s.append_child("detection").append_child("detector"), "solidangle", sp.solidAngle,
             "msr");
  }
  if (sp.resolution || sp.calibration) {
    pugi::xml_node cal = s.append_child("calibrations");
    if (sp.resolution) {
      addValue(cal.append_child("detectorresolutions")
                   .append_child("detectorresolution")
                   .append_child("resolutionparameters"),
               "resolutionparameter", sp.resolution, "keV", "FWHM");
    }
    if (sp.calibration) {
      pugi::xml_node e = cal.append_child("energycalibrations").append_child("energycalibration");
      addText(e, "calibrationmode", "energy");
      pugi::xml_node p = e.append_child("calibrationparameters");
      addValue(p, "calibrationparameter", sp.calibration->a, "keV");
      addValue(p, "calibrationparameter", sp.calibration->b, "keV/channel");
      addValue(p, "calibrationparameter", sp.calibration->c, "keV/channel^2");
    }
  }
  if (!sp.technique.empty()) addText(s.append_child("reactions"), "technique", sp.technique);
  addSimpleData(s.append_child("data"), sp.measured, sp.channels);
  if (!sp.simulated.empty()) {
    pugi::xml_node sims = s.append_child("process").append_child("simulations");
    for (const IdfCurve& c : sp.simulated) {
      pugi::xml_node sim = sims.append_child("simulation");
      if (!c.partial && !c.name.empty() && c.name != "total")
        addText(sim.append_child("notes"), "note", c.name);
      addText(sim, "simulationtype", c.partial ? "partialelement" : "total");
      if (c.partial) addText(sim, "initialtargetparticle", c.name);
      addSimpleData(sim, c, sp.channels);
    }
  }
}

}  // namespace

long long xmlLineAt(std::string_view content, std::ptrdiff_t offset) {
  if (offset < 0) return 1;
  const auto end = content.begin() + std::min<std::size_t>(offset, content.size());
  return 1 + std::count(content.begin(), end, '\n');
}

std::vector<double> IdfSpectrum::measuredEnergies(const std::string& fileName) const {
  if (!channels || measured.x.empty()) return measured.x;
  if (!calibration) {
    throw IdfError(fileName + ", line " + std::to_string(line) +
                   ": the spectrum's data are in channels and it gives no energy calibration");
  }
  std::vector<double> e;
  e.reserve(measured.x.size());
  for (const double ch : measured.x)
    e.push_back(calibration->energy(ch));
  return e;
}

std::string IdfSpectrum::summary() const {
  std::string s = technique.empty() ? "spectrum" : technique;
  if (!beamParticle.empty() || beamEnergy) {
    s += ",";
    if (!beamParticle.empty()) s += " " + beamParticle;
    if (beamEnergy) {
      s += ' ';
      s += formatShortest(*beamEnergy);
      s += " keV";
    }
  }
  if (scatteringAngle) s += ", " + formatShortest(*scatteringAngle) + " deg";
  s += ", " + std::to_string(measured.x.size()) + " points";
  s += channels ? " in channels" : " in keV";
  s += " (line " + std::to_string(line) + ")";
  return s;
}

IdfDocument parseIdf(std::string_view content, const std::string& fileName) {
  if (content.size() > kMaxIdfBytes) {
    throw IdfError(fileName + ", line 1: the file is larger than " +
                   std::to_string(kMaxIdfBytes >> 20) + " MB");
  }
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_buffer(content.data(), content.size());
  const pugi::xml_node root = doc.document_element();
  IdfReader r(content, fileName, root);
  if (!parsed) r.fail(parsed.offset, std::string("no XML: ") + parsed.description());
  if (r.local(root) != "idf") {
    r.fail(root, "the root element is <" + IdfReader::printable(root.name()) + ">, not <idf>");
  }
  IdfDocument out;
  out.note = r.text(r.path(root, "notes/note"));
  const pugi::xml_node sample = r.child(root, "sample");
  for (const pugi::xml_node layer :
       r.all(r.path(sample, "structure/layeredstructure/layers"), "layer"))
    out.layers.push_back(readLayer(r, layer));
  for (const pugi::xml_node& parent : {r.child(sample, "spectra"), r.child(root, "spectra")}) {
    for (const pugi::xml_node sp : r.all(parent, "spectrum"))
      out.spectra.push_back(readSpectrum(r, sp));
  }
  return out;
}

std::string writeIdf(const IdfDocument& doc,
                     const std::function<void(pugi::xml_node& idf)>& extra) {
  pugi::xml_document xml;
  pugi::xml_node decl = xml.append_child(pugi::node_declaration);
  decl.append_attribute("version") = "1.0";
  decl.append_attribute("encoding") = "UTF-8";
  pugi::xml_node idf = xml.append_child("idf");
  idf.append_attribute("xmlns") = kIdfNamespace;
  if (!doc.note.empty()) addText(idf.append_child("notes"), "note", doc.note);
  addText(idf.append_child("attributes"), "idfversion", "1.01");
  pugi::xml_node sample = idf.append_child("sample");
  if (!doc.layers.empty()) {
    std::vector<std::string> names;
    for (const IdfLayer& l : doc.layers) {
      for (const auto& [name, fraction] : l.elements) {
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
      }
    }
    pugi::xml_node elements = sample.append_child("elementsandmolecules").append_child("elements");
    addText(elements, "nelements", std::to_string(names.size()));
    for (const std::string& n : names)
      addText(elements.append_child("element"), "name", n);
    pugi::xml_node structure = sample.append_child("structure").append_child("layeredstructure");
    addText(structure, "nlayers", std::to_string(doc.layers.size()));
    pugi::xml_node layers = structure.append_child("layers");
    for (const IdfLayer& l : doc.layers) {
      pugi::xml_node layer = layers.append_child("layer");
      addValue(layer, "layerthickness", l.thickness, "1e15at/cm2");
      pugi::xml_node els = layer.append_child("layerelements");
      for (const auto& [name, fraction] : l.elements) {
        pugi::xml_node e = els.append_child("layerelement");
        addText(e, "name", name);
        addValue(e, "concentration", fraction, "fraction");
      }
    }
  }
  if (!doc.spectra.empty()) {
    pugi::xml_node spectra = sample.append_child("spectra");
    for (const IdfSpectrum& sp : doc.spectra)
      addSpectrum(spectra, sp);
  }
  if (extra) extra(idf);
  std::ostringstream out;
  xml.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
  return out.str();
}

}  // namespace tarvex
