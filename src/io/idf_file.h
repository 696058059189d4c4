// IDF documents (the ion-beam analysis data format, XML, namespace http://idf.schemas.itn.pt):
// the sample's layered structure and the spectra with their beam, geometry, energy calibration,
// measured data and simulated curves. The subset read and written is the one this program has
// values for; everything else in a file (other programs' additions in their own namespaces,
// detector electronics, cross-section choices) is skipped when reading.
#pragma once

#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pugi {
class xml_node;
}

namespace tarvex {

// A file that is no IDF document this program can read; what() names the file and the line.
class IdfError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr const char* kIdfNamespace = "http://idf.schemas.itn.pt";

// One layer of the sample: its areal density and its elements with their atomic fractions.
struct IdfLayer {
  double thickness = 0.0;  // 1e15 atoms/cm^2
  std::vector<std::pair<std::string, double>> elements;
};

// E = a + b*channel + c*channel^2, in keV.
struct IdfCalibration {
  double a = 0.0;
  double b = 1.0;
  double c = 0.0;
  double energy(double channel) const { return a + (b + c * channel) * channel; }
};

// Points of a spectrum: x in channels or keV as the spectrum's axis says, y in counts.
struct IdfCurve {
  // A simulated curve's name: the element or isotope of a partial spectrum ("O", "16O"), else
  // its note or its simulation type ("Numeric", "total", "pileup").
  std::string name;
  bool partial = false;  // the spectrum of one element or isotope (name) alone
  std::vector<double> x;
  std::vector<double> y;
};

struct IdfSpectrum {
  std::string technique;     // as written: "RBS", "MEIS", "NRA", "NRP" (resonant profiling), ...
  std::string beamParticle;  // "4He", "1H", ...
  std::optional<double> beamZ;
  std::optional<double> beamMass;        // amu
  std::optional<double> beamEnergy;      // keV
  std::optional<double> beamSpread;      // keV FWHM
  std::optional<double> beamFluence;     // particles
  std::string geometry;                  // "IBM" (the beam, the normal and the detector in one
                                         // plane), "Cornell", ...; empty when not given
  std::optional<double> incidenceAngle;  // degrees
  std::optional<double> scatteringAngle;
  std::optional<double> exitAngle;
  std::optional<double> solidAngle;  // msr
  std::optional<double> resolution;  // keV FWHM
  std::optional<IdfCalibration> calibration;
  // The x axis of the data and the simulated curves: true for channels, false for keV.
  bool channels = true;
  IdfCurve measured;
  std::vector<IdfCurve> simulated;
  std::string note;
  long long line = 0;  // the line of the <spectrum> element (for messages and lists)

  // The energies (keV) of the measured x values: the x values themselves, or the calibration
  // applied to channels. Throws IdfError (naming fileName and the spectrum's line) for channel
  // data without an energy calibration.
  std::vector<double> measuredEnergies(const std::string& fileName) const;
  // A line for a list to choose from: technique, beam, energy, number of points.
  std::string summary() const;
};

struct IdfDocument {
  std::vector<IdfLayer> layers;
  std::vector<IdfSpectrum> spectra;
  std::string note;
};

// The line (from 1) of a byte offset into an XML text, as a message names it.
long long xmlLineAt(std::string_view content, std::ptrdiff_t offset);

// Reads an IDF document. Throws IdfError naming fileName and a line for XML that does not
// parse, a root element other than <idf>, numbers that are not finite, x and y lists of
// different lengths, unknown units of thickness, energy or angle, concentrations outside
// [0, 1], and documents larger than the limits below. Missing optional values stay empty.
IdfDocument parseIdf(std::string_view content, const std::string& fileName);

// The largest document read, and the most points of one curve.
inline constexpr std::size_t kMaxIdfBytes = 64u << 20;
inline constexpr std::size_t kMaxIdfPoints = 1u << 20;

// Writes an IDF document (UTF-8, numbers with 17 significant digits so they read back equal).
// extra, when given, is called with the root <idf> element to append the writer's own
// additions (in their own namespace, declared by the caller on the root).
std::string writeIdf(const IdfDocument& doc,
                     const std::function<void(pugi::xml_node& idf)>& extra = {});

}  // namespace tarvex
