// IDF documents of any content: a refused document names itself and a line; an accepted one
// holds finite values and curves of equal lengths, and written back reads back the same.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "io/idf_file.h"

namespace {

bool sameCurve(const tarvex::IdfCurve& a, const tarvex::IdfCurve& b) {
  return a.x == b.x && a.y == b.y;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvex;
  const std::string_view content(reinterpret_cast<const char*>(data), size);
  IdfDocument doc;
  try {
    doc = parseIdf(content, "fuzz.xnra");
  } catch (const IdfError& e) {
    fuzz::check(std::string(e.what()).rfind("fuzz.xnra, line ", 0) == 0);
    return 0;
  }
  for (const IdfLayer& l : doc.layers) {
    fuzz::check(std::isfinite(l.thickness) && l.thickness >= 0);
    for (const auto& [name, c] : l.elements)
      fuzz::check(!name.empty() && c >= 0 && c <= 1);
  }
  for (const IdfSpectrum& sp : doc.spectra) {
    fuzz::check(sp.measured.x.size() == sp.measured.y.size());
    for (const IdfCurve& c : sp.simulated)
      fuzz::check(c.x.size() == c.y.size());
    try {
      for (const double e : sp.measuredEnergies("fuzz.xnra"))
        fuzz::check(!std::isnan(e));
    } catch (const IdfError& e) {
      fuzz::check(!sp.calibration && sp.channels);
    }
    (void)sp.summary();
  }
  const IdfDocument back = parseIdf(writeIdf(doc), "back.xnra");
  fuzz::check(back.layers.size() == doc.layers.size() && back.spectra.size() == doc.spectra.size());
  for (std::size_t i = 0; i < doc.spectra.size(); ++i) {
    fuzz::check(sameCurve(back.spectra[i].measured, doc.spectra[i].measured));
    fuzz::check(back.spectra[i].beamEnergy == doc.spectra[i].beamEnergy);
  }
  return 0;
}
