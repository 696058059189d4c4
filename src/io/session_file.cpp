#include "io/session_file.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <pugixml.hpp>
#include <sstream>
#include <system_error>

namespace tarvex {
namespace {

// The version of the session element; a file of a later one is refused, not half read.
constexpr int kSessionVersion = 1;

// ---- Numbers ------------------------------------------------------------------------------------

template <class T>
void appendNumber(std::string& out, T v) {
  char buf[40];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

template <class T>
std::string numberText(T v) {
  std::string s;
  appendNumber(s, v);
  return s;
}

template <class Range>
std::string numberList(const Range& values) {
  std::string s;
  s.reserve(values.size() * 12);
  for (const auto& v : values) {
    if (!s.empty()) s += ' ';
    appendNumber(s, v);
  }
  return s;
}

// ---- Reading ------------------------------------------------------------------------------------

class Reader {
 public:
  Reader(std::string_view content, std::string fileName, std::string prefix)
      : content_(content), file_(std::move(fileName)), prefix_(std::move(prefix)) {}

  [[noreturn]] void fail(const pugi::xml_node& at, const std::string& why) const {
    fail(at.offset_debug(), why);
  }
  [[noreturn]] void fail(std::ptrdiff_t offset, const std::string& why) const {
    throw SessionFileError(file_ + ", line " + std::to_string(lineAt(offset)) + ": " + why);
  }
  long long lineAt(std::ptrdiff_t offset) const { return xmlLineAt(content_, offset); }

  std::string name(const char* local) const { return prefix_ + local; }
  pugi::xml_node child(const pugi::xml_node& n, const char* local) const {
    return n.child(name(local).c_str());
  }
  // The children of a name, in order (a list, so that no range outlives the name it compares).
  std::vector<pugi::xml_node> all(const pugi::xml_node& n, const char* local) const {
    std::vector<pugi::xml_node> out;
    const std::string wanted = name(local);
    for (pugi::xml_node c : n.children()) {
      if (wanted == c.name()) out.push_back(c);
    }
    return out;
  }
  pugi::xml_node need(const pugi::xml_node& n, const char* local) const {
    pugi::xml_node c = child(n, local);
    if (!c) fail(n, "<" + std::string(n.name()) + "> has no <" + name(local) + ">");
    return c;
  }

  template <class T>
  T number(const pugi::xml_node& at, std::string_view text, const char* what) const {
    T v{};
    const char* b = text.data();
    const char* e = b + text.size();
    const auto r = std::from_chars(b, e, v);
    if (r.ec != std::errc() || r.ptr != e) {
      fail(at, "'" + std::string(text.substr(0, 40)) + "' in <" + at.name() + "> is no number (" +
                   what + ")");
    }
    return v;
  }
  double attrDouble(const pugi::xml_node& n, const char* attr) const {
    const pugi::xml_attribute a = n.attribute(attr);
    if (!a) fail(n, "<" + std::string(n.name()) + "> has no " + attr);
    return number<double>(n, a.value(), attr);
  }
  int attrInt(const pugi::xml_node& n, const char* attr) const {
    const pugi::xml_attribute a = n.attribute(attr);
    if (!a) fail(n, "<" + std::string(n.name()) + "> has no " + attr);
    return number<int>(n, a.value(), attr);
  }
  bool attrBool(const pugi::xml_node& n, const char* attr) const {
    const std::string v = n.attribute(attr).value();
    if (v == "1" || v == "true") return true;
    if (v == "0" || v == "false") return false;
    fail(n, std::string(attr) + " of <" + n.name() + "> must be 1 or 0, not '" + v + "'");
  }

  template <class T>
  std::vector<T> list(const pugi::xml_node& n, const char* what) const {
    std::vector<T> out;
    const char* p = n.child_value();
    const char* end = p + std::strlen(p);
    while (true) {
      while (p < end && (*p == ' ' || *p == '\n' || *p == '\t' || *p == '\r'))
        ++p;
      if (p == end) break;
      const char* q = p;
      while (q < end && *q != ' ' && *q != '\n' && *q != '\t' && *q != '\r')
        ++q;
      out.push_back(number<T>(n, std::string_view(p, q - p), what));
      p = q;
    }
    return out;
  }

 private:
  std::string_view content_;
  std::string file_;
  std::string prefix_;
};

// ---- The parts
// ------------------------------------------------------------------------------------

void writeProfile(pugi::xml_node n, const profile& p) {
  n.append_attribute("start") = numberText(p.startDepth).c_str();
  n.append_attribute("count") = p.count;
  n.append_attribute("step") = numberText(p.step).c_str();
  n.text() = numberList(p.values).c_str();
}

profile readProfile(const Reader& r, const pugi::xml_node& n) {
  profile p;
  p.startDepth = r.attrDouble(n, "start");
  p.count = r.attrInt(n, "count");
  p.step = r.attrDouble(n, "step");
  p.values = r.list<double>(n, "a profile value");
  if (p.count < 0 || static_cast<std::size_t>(p.count) != p.values.size())
    r.fail(n, "the profile has " + std::to_string(p.values.size()) + " values for " +
                  std::to_string(p.count) + " points");
  if (!(p.step > 0.0) || !std::isfinite(p.step) || !std::isfinite(p.startDepth))
    r.fail(n, "the profile's depth step must be positive and its start finite");
  return p;
}

void writeSpectro(pugi::xml_node n, const spectro& s) {
  n.append_attribute("offset") = numberText(s.offset).c_str();
  n.append_attribute("step") = numberText(s.step).c_str();
  n.text() = numberList(s.values).c_str();
}

spectro readSpectro(const Reader& r, const pugi::xml_node& n) {
  spectro s;
  s.offset = r.attrDouble(n, "offset");
  s.step = r.attrDouble(n, "step");
  s.values = r.list<double>(n, "a curve value");
  if (!std::isfinite(s.offset) || !std::isfinite(s.step) || s.step <= 0.0)
    r.fail(n, "a curve's energy step must be positive and its offset finite");
  return s;
}

void writeSeries(pugi::xml_node n, const Series& s) {
  n.append_attribute("title") = s.title.c_str();
  n.append_attribute("colour") = s.colour;
  std::string text;
  text.reserve(s.points.size() * 30);
  for (const ChartPoint& p : s.points) {
    if (!text.empty()) text += ' ';
    appendNumber(text, p.x);
    text += ' ';
    appendNumber(text, p.y);
    text += ' ';
    appendNumber(text, p.colour);
  }
  n.text() = text.c_str();
}

Series readSeries(const Reader& r, const pugi::xml_node& n) {
  Series s;
  s.title = n.attribute("title").value();
  const auto colour = [&r, &n](double c) {
    if (!(c >= 0.0 && c <= 0xFFFFFF) || c != std::floor(c))
      r.fail(n, "a colour must be a whole number from 0 to 16777215");
    return static_cast<Colour>(c);
  };
  s.colour = colour(r.attrDouble(n, "colour"));
  const std::vector<double> v = r.list<double>(n, "a chart point");
  if (v.size() % 3 != 0) r.fail(n, "a chart point needs x, y and a colour");
  s.points.reserve(v.size() / 3);
  for (std::size_t i = 0; i < v.size(); i += 3) {
    colour(v[i + 2]);
    s.points.push_back({v[i], v[i + 1], static_cast<Colour>(v[i + 2])});
  }
  return s;
}

void writeControl(pugi::xml_node n, const std::string& key, const Control& c) {
  n.append_attribute("key") = key.c_str();
  n.append_attribute("text") = c.text.c_str();
  n.append_attribute("caption") = c.caption.c_str();
  n.append_attribute("checked") = c.checked ? 1 : 0;
  n.append_attribute("enabled") = c.enabled ? 1 : 0;
  n.append_attribute("visible") = c.visible ? 1 : 0;
  n.append_attribute("index") = c.itemIndex;
  for (const std::string& item : c.items)
    n.append_child("tarvex:item").text() = item.c_str();
}

template <std::size_t N>
void readArray(const Reader& r, const pugi::xml_node& n, std::array<double, N>& out,
               const char* what) {
  const std::vector<double> v = r.list<double>(n, what);
  if (v.size() != N)
    r.fail(n, std::string(what) + ": " + std::to_string(N) + " values expected, " +
                  std::to_string(v.size()) + " found");
  std::copy(v.begin(), v.end(), out.begin());
}

void writeLine(pugi::xml_node n, const char* mode, const backgroundLine& l) {
  n.append_attribute("mode") = mode;
  n.append_attribute("x1") = numberText(l.x1).c_str();
  n.append_attribute("y1") = numberText(l.y1).c_str();
  n.append_attribute("x2") = numberText(l.x2).c_str();
  n.append_attribute("y2") = numberText(l.y2).c_str();
}

backgroundLine readLine(const Reader& r, const pugi::xml_node& n) {
  return {r.attrDouble(n, "x1"), r.attrDouble(n, "y1"), r.attrDouble(n, "x2"),
          r.attrDouble(n, "y2")};
}

void writeAxis(pugi::xml_node n, const char* which, const AxisRange& a) {
  n.append_attribute((std::string(which) + "Auto").c_str()) = a.automatic ? 1 : 0;
  n.append_attribute((std::string(which) + "Min").c_str()) = numberText(a.min).c_str();
  n.append_attribute((std::string(which) + "Max").c_str()) = numberText(a.max).c_str();
}

AxisRange readAxis(const Reader& r, const pugi::xml_node& n, const std::string& which) {
  AxisRange a;
  a.automatic = r.attrBool(n, (which + "Auto").c_str());
  a.min = r.attrDouble(n, (which + "Min").c_str());
  a.max = r.attrDouble(n, (which + "Max").c_str());
  return a;
}

template <class State>
auto spectraMap(State& st, const std::string& kind) -> decltype(&st.besselSpectra) {
  if (kind == "bessel") return &st.besselSpectra;
  if (kind == "numeric") return &st.numericSpectra;
  if (kind == "external") return &st.extCsSpectra;
  if (kind == "gaussian") return &st.gaussianSpectra;
  return nullptr;
}

void writeState(pugi::xml_node n, const WorkingState& st) {
  n.append_attribute("currentProfile") =
      st.currentProfile.nra ? "" : st.currentProfile.element.c_str();
  n.append_attribute("currentIsNra") = st.currentProfile.nra ? 1 : 0;
  n.append_attribute("measuredInNraMode") = st.measuredInNraMode ? 1 : 0;
  n.append_attribute("lastDataFile") = st.lastDataFile.c_str();
  n.append_attribute("measuredDataFile") = st.measuredDataFile.c_str();
  n.append_attribute("exportFileName") = st.exportFileName.c_str();
  n.append_child("tarvex:params").text() = numberList(st.paramValues).c_str();
  n.append_child("tarvex:snapshot").text() = numberList(st.paramSnapshot).c_str();
  n.append_child("tarvex:flags").text() = numberList(st.optionFlags).c_str();
  std::vector<float> measured;
  measured.reserve(st.measuredPoints.size() * 2);
  for (const datapoint& p : st.measuredPoints) {
    measured.push_back(p.x);
    measured.push_back(p.y);
  }
  n.append_child("tarvex:measured").text() = numberList(measured).c_str();
  writeProfile(n.append_child("tarvex:nraProfile"), st.nraProfile);
  writeProfile(n.append_child("tarvex:undoProfile"), st.undoProfile.unpack());
  for (std::size_t i = 0; i < st.profileBuffers.size(); ++i) {
    pugi::xml_node b = n.append_child("tarvex:buffer");
    b.append_attribute("index") = static_cast<int>(i);
    writeProfile(b, st.profileBuffers[i]);
  }
  for (const auto& [name, e] : st.elementMap) {
    pugi::xml_node en = n.append_child("tarvex:element");
    en.append_attribute("name") = name.c_str();
    en.append_attribute("symbol") = e.name.c_str();
    en.append_attribute("Z") = numberText(e.Z).c_str();
    en.append_attribute("mass") = numberText(e.mass).c_str();
    en.append_attribute("sigma") = numberText(e.sigma).c_str();
    const auto p = st.elementProfiles.find(name);
    if (p != st.elementProfiles.end()) writeProfile(en.append_child("tarvex:profile"), p->second);
  }
  // Profiles of names that are no element of the composition (kept as the program keeps them).
  for (const auto& [name, p] : st.elementProfiles) {
    if (st.elementMap.count(name) != 0) continue;
    pugi::xml_node pn = n.append_child("tarvex:orphanProfile");
    pn.append_attribute("name") = name.c_str();
    writeProfile(pn, p);
  }
  const std::pair<const char*, const spectro*> curves[] = {
      {"numericExcitation", &st.numericExcitation},
      {"analyticExcitation", &st.analyticExcitation},
      {"layeredExcitation", &st.layeredExcitation},
      {"extCsDistribution", &st.extCsDistribution}};
  for (const auto& [name, s] : curves) {
    pugi::xml_node c = n.append_child("tarvex:curve");
    c.append_attribute("name") = name;
    writeSpectro(c, *s);
  }
  for (const char* kind : {"bessel", "numeric", "external", "gaussian"}) {
    for (const auto& [element, s] : *spectraMap(st, kind)) {
      pugi::xml_node c = n.append_child("tarvex:spectrum");
      c.append_attribute("model") = kind;
      c.append_attribute("element") = element.c_str();
      writeSpectro(c, s);
    }
  }
  writeLine(n.append_child("tarvex:background"), "nra", st.nraBackgroundLine);
  writeLine(n.append_child("tarvex:background"), "meis", st.meisBackgroundLine);
  pugi::xml_node xs = n.append_child("tarvex:targetCrossSection");
  xs.append_attribute("units") = st.targetXsUnits.c_str();
  xs.append_child("tarvex:energies").text() = numberList(st.targetXsKeV).c_str();
  xs.append_child("tarvex:values").text() = numberList(st.targetXsSigma).c_str();
  for (const auto& [file, cal] : st.channelCalibrations) {
    pugi::xml_node c = n.append_child("tarvex:channelCalibration");
    c.append_attribute("file") = file.c_str();
    c.append_attribute("a") = numberText(cal.a).c_str();
    c.append_attribute("b") = numberText(cal.b).c_str();
    c.append_attribute("c") = numberText(cal.c).c_str();
  }
}

void readState(const Reader& r, const pugi::xml_node& n, WorkingState& st) {
  st.currentProfile.nra = r.attrBool(n, "currentIsNra");
  st.currentProfile.element = n.attribute("currentProfile").value();
  st.measuredInNraMode = r.attrBool(n, "measuredInNraMode");
  st.lastDataFile = n.attribute("lastDataFile").value();
  st.measuredDataFile = n.attribute("measuredDataFile").value();
  st.exportFileName = n.attribute("exportFileName").value();
  readArray(r, r.need(n, "params"), st.paramValues, "the parameter values");
  readArray(r, r.need(n, "snapshot"), st.paramSnapshot, "the parameter snapshot");
  readArray(r, r.need(n, "flags"), st.optionFlags, "the option flags");
  const pugi::xml_node measuredNode = r.need(n, "measured");
  const std::vector<float> measured = r.list<float>(measuredNode, "a measured value");
  if (measured.size() % 2 != 0) r.fail(measuredNode, "a measured point needs energy and counts");
  for (const float v : measured) {
    if (!std::isfinite(v)) r.fail(measuredNode, "a measured value is not a finite number");
  }
  st.measuredPoints.clear();
  for (std::size_t i = 0; i < measured.size(); i += 2)
    st.measuredPoints.push_back({measured[i], measured[i + 1]});
  st.nraProfile = readProfile(r, r.need(n, "nraProfile"));
  st.undoProfile = PackedProfile(readProfile(r, r.need(n, "undoProfile")));
  for (pugi::xml_node b : r.all(n, "buffer")) {
    const int i = r.attrInt(b, "index");
    if (i < 0 || i >= static_cast<int>(st.profileBuffers.size()))
      r.fail(b, "there is no profile buffer " + std::to_string(i));
    st.profileBuffers[static_cast<std::size_t>(i)] = readProfile(r, b);
  }
  st.elementMap.clear();
  st.elementProfiles.clear();
  for (pugi::xml_node en : r.all(n, "element")) {
    const std::string name = en.attribute("name").value();
    if (name.empty()) r.fail(en, "an element without a name");
    if (st.elementMap.count(name) != 0) r.fail(en, "the element " + name + " appears twice");
    element e;
    e.name = en.attribute("symbol").value();
    e.Z = r.attrDouble(en, "Z");
    e.mass = r.attrDouble(en, "mass");
    e.sigma = r.attrDouble(en, "sigma");
    st.elementMap[name] = e;
    if (pugi::xml_node p = r.child(en, "profile")) st.elementProfiles[name] = readProfile(r, p);
  }
  for (pugi::xml_node pn : r.all(n, "orphanProfile"))
    st.elementProfiles[pn.attribute("name").value()] = readProfile(r, pn);
  for (pugi::xml_node c : r.all(n, "curve")) {
    const std::string name = c.attribute("name").value();
    spectro* target = name == "numericExcitation"    ? &st.numericExcitation
                      : name == "analyticExcitation" ? &st.analyticExcitation
                      : name == "layeredExcitation"  ? &st.layeredExcitation
                      : name == "extCsDistribution"  ? &st.extCsDistribution
                                                     : nullptr;
    if (target == nullptr) r.fail(c, "unknown curve '" + name + "'");
    *target = readSpectro(r, c);
  }
  st.besselSpectra.clear();
  st.numericSpectra.clear();
  st.extCsSpectra.clear();
  st.gaussianSpectra.clear();
  for (pugi::xml_node c : r.all(n, "spectrum")) {
    const std::string kind = c.attribute("model").value();
    auto* map = spectraMap(st, kind);
    if (map == nullptr) r.fail(c, "unknown model '" + kind + "'");
    map->insert_or_assign(c.attribute("element").value(), readSpectro(r, c));
  }
  for (pugi::xml_node b : r.all(n, "background")) {
    const std::string mode = b.attribute("mode").value();
    if (mode == "nra") {
      st.nraBackgroundLine = readLine(r, b);
    } else if (mode == "meis") {
      st.meisBackgroundLine = readLine(r, b);
    } else {
      r.fail(b, "unknown mode '" + mode + "' of a background line");
    }
  }
  if (pugi::xml_node xs = r.child(n, "targetCrossSection")) {
    st.targetXsUnits = xs.attribute("units").value();
    st.targetXsKeV = r.list<double>(r.need(xs, "energies"), "a cross-section energy");
    st.targetXsSigma = r.list<double>(r.need(xs, "values"), "a cross-section value");
    if (st.targetXsKeV.size() != st.targetXsSigma.size())
      r.fail(xs, "the cross section has as many energies as values");
  }
  st.channelCalibrations.clear();
  for (pugi::xml_node c : r.all(n, "channelCalibration")) {
    st.channelCalibrations[c.attribute("file").value()] = {
        r.attrDouble(c, "a"), r.attrDouble(c, "b"), r.attrDouble(c, "c")};
  }
}

void writeFit(pugi::xml_node n, const FitReport& f) {
  n.append_attribute("done") = f.done ? 1 : 0;
  const std::pair<const char*, double> numbers[] = {{"deviance", f.deviance},
                                                    {"expectedDeviance", f.expectedDeviance},
                                                    {"devianceSpread", f.devianceSpread},
                                                    {"devianceRatio", f.devianceRatio},
                                                    {"uncertaintyScale", f.uncertaintyScale},
                                                    {"seconds", f.seconds}};
  for (const auto& [name, v] : numbers)
    n.append_attribute(name) = numberText(v).c_str();
  n.append_attribute("points") = f.points;
  n.append_attribute("degreesOfFreedom") = f.degreesOfFreedom;
  n.append_attribute("evaluations") = f.evaluations;
  n.append_attribute("iterations") = f.iterations;
  for (const FitValue& v : f.values) {
    pugi::xml_node vn = n.append_child("tarvex:value");
    vn.append_attribute("name") = v.name.c_str();
    vn.append_attribute("value") = numberText(v.value).c_str();
    vn.append_attribute("uncertainty") = numberText(v.uncertainty).c_str();
    vn.append_attribute("atBound") = v.atBound ? 1 : 0;
  }
  for (const std::string& w : f.warnings)
    n.append_child("tarvex:warning").text() = w.c_str();
  for (const std::string& u : f.undetermined)
    n.append_child("tarvex:undetermined").text() = u.c_str();
  for (const std::vector<double>& row : f.correlation)
    n.append_child("tarvex:correlation").text() = numberList(row).c_str();
}

FitReport readFit(const Reader& r, const pugi::xml_node& n) {
  FitReport f;
  f.done = r.attrBool(n, "done");
  f.deviance = r.attrDouble(n, "deviance");
  f.expectedDeviance = r.attrDouble(n, "expectedDeviance");
  f.devianceSpread = r.attrDouble(n, "devianceSpread");
  f.devianceRatio = r.attrDouble(n, "devianceRatio");
  f.uncertaintyScale = r.attrDouble(n, "uncertaintyScale");
  f.seconds = r.attrDouble(n, "seconds");
  f.points = r.attrInt(n, "points");
  f.degreesOfFreedom = r.attrInt(n, "degreesOfFreedom");
  f.evaluations = r.attrInt(n, "evaluations");
  f.iterations = r.attrInt(n, "iterations");
  for (pugi::xml_node vn : r.all(n, "value")) {
    f.values.push_back({vn.attribute("name").value(), r.attrDouble(vn, "value"),
                        r.attrDouble(vn, "uncertainty"), r.attrBool(vn, "atBound")});
  }
  for (pugi::xml_node w : r.all(n, "warning"))
    f.warnings.emplace_back(w.child_value());
  for (pugi::xml_node u : r.all(n, "undetermined"))
    f.undetermined.emplace_back(u.child_value());
  for (pugi::xml_node c : r.all(n, "correlation")) {
    f.correlation.push_back(r.list<double>(c, "a correlation"));
    if (f.correlation.back().size() != f.values.size())
      r.fail(c, "a correlation row needs one value per fitted value");
  }
  if (!f.correlation.empty() && f.correlation.size() != f.values.size())
    r.fail(n, "the correlations need one row per fitted value");
  return f;
}

// The prefix the document binds to this program's namespace on its root ("tarvex:"), empty
// when it binds none.
std::string sessionPrefix(const pugi::xml_node& root) {
  for (pugi::xml_attribute a : root.attributes()) {
    const std::string name = a.name();
    if (name.rfind("xmlns:", 0) == 0 && std::strcmp(a.value(), kSessionNamespace) == 0)
      return name.substr(6) + ":";
  }
  return {};
}

}  // namespace

std::string writeSessionText(const SessionImage& image) {
  const auto session = [&image](pugi::xml_node& idf) {
    idf.append_attribute("xmlns:tarvex") = kSessionNamespace;
    pugi::xml_node s = idf.append_child("tarvex:session");
    s.append_attribute("version") = kSessionVersion;
    pugi::xml_node controls = s.append_child("tarvex:controls");
    for (const auto& [key, c] : image.controls)
      writeControl(controls.append_child("tarvex:control"), key, c);
    writeState(s.append_child("tarvex:state"), image.state);
    pugi::xml_node charts = s.append_child("tarvex:charts");
    charts.append_attribute("shown") = image.shownMode == ChartMode::Nra ? "nra" : "meis";
    for (const auto& [key, series] : image.series) {
      pugi::xml_node sn = charts.append_child("tarvex:series");
      sn.append_attribute("key") = key.c_str();
      sn.append_attribute("perMode") = series.perMode ? 1 : 0;
      writeSeries(sn.append_child("tarvex:nra"), series.nra);
      if (series.perMode) writeSeries(sn.append_child("tarvex:meis"), series.meis);
    }
    for (const auto& [chart, a] : image.axes) {
      pugi::xml_node an = charts.append_child("tarvex:axes");
      an.append_attribute("chart") = chart.c_str();
      writeAxis(an, "bottom", a.bottom);
      writeAxis(an, "left", a.left);
    }
    writeFit(s.append_child("tarvex:fit"), image.fit);
  };
  return writeIdf(image.idf, session);
}

SessionImage parseSessionText(std::string_view content, const std::string& fileName) {
  if (content.size() > kMaxSessionBytes) {
    throw SessionFileError(fileName + ", line 1: the file is larger than " +
                           std::to_string(kMaxSessionBytes >> 20) + " MB");
  }
  pugi::xml_document doc;
  const pugi::xml_parse_result parsed = doc.load_buffer(content.data(), content.size());
  Reader probe(content, fileName, "");
  if (!parsed) probe.fail(parsed.offset, std::string("no XML: ") + parsed.description());
  const pugi::xml_node root = doc.document_element();
  const std::string rootName = root.name();
  const std::string local = rootName.substr(rootName.find(':') + 1);
  if (local != "idf") probe.fail(root, "the root element is <" + rootName + ">, not <idf>");
  const std::string prefix = sessionPrefix(root);
  const Reader r(content, fileName, prefix);
  const pugi::xml_node s = r.child(root, "session");
  if (prefix.empty() || !s) {
    r.fail(root,
           "the file holds no Tarvex session (an IDF file's spectra are read by \"Load IDF "
           "data...\")");
  }
  const int version = r.attrInt(s, "version");
  if (version > kSessionVersion) {
    r.fail(s, "the session was written by a later version of Tarvex (format " +
                  std::to_string(version) + ")");
  }

  SessionImage image;
  for (pugi::xml_node cn : r.all(r.need(s, "controls"), "control")) {
    const std::string key = cn.attribute("key").value();
    if (key.empty()) r.fail(cn, "a control without a key");
    Control c;
    c.text = cn.attribute("text").value();
    c.caption = cn.attribute("caption").value();
    c.checked = r.attrBool(cn, "checked");
    c.enabled = r.attrBool(cn, "enabled");
    c.visible = r.attrBool(cn, "visible");
    c.itemIndex = r.attrInt(cn, "index");
    for (pugi::xml_node item : r.all(cn, "item"))
      c.items.emplace_back(item.child_value());
    if (c.itemIndex < -1 || c.itemIndex >= static_cast<int>(c.items.size()))
      r.fail(cn, "the selected item of " + key + " is not one of its items");
    image.controls[key] = std::move(c);
  }
  readState(r, r.need(s, "state"), image.state);
  const pugi::xml_node charts = r.need(s, "charts");
  const std::string shown = charts.attribute("shown").value();
  if (shown != "nra" && shown != "meis") r.fail(charts, "the mode shown must be nra or meis");
  image.shownMode = shown == "nra" ? ChartMode::Nra : ChartMode::Meis;
  for (pugi::xml_node sn : r.all(charts, "series")) {
    SessionSeries series;
    series.perMode = r.attrBool(sn, "perMode");
    series.nra = readSeries(r, r.need(sn, "nra"));
    series.meis = series.perMode ? readSeries(r, r.need(sn, "meis")) : series.nra;
    image.series[sn.attribute("key").value()] = std::move(series);
  }
  for (pugi::xml_node an : r.all(charts, "axes")) {
    ChartAxes a;
    a.bottom = readAxis(r, an, "bottom");
    a.left = readAxis(r, an, "left");
    image.axes[an.attribute("chart").value()] = a;
  }
  image.fit = readFit(r, r.need(s, "fit"));
  return image;
}

}  // namespace tarvex
