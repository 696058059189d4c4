// Channel spectra of any content: what is read has increasing channels and finite counts, one
// count a line or one channel and count a line; a stop names its line.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "io/channel_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tarvex;
  const std::string_view content(reinterpret_cast<const char*>(data), size);
  const ChannelRead r = readChannelText(content, 20000);
  fuzz::check(r.channels.size() == r.counts.size() && r.counts.size() <= 20000);
  fuzz::check(r.columns >= 0 && r.columns <= 2 && (r.counts.empty() || r.columns > 0));
  for (std::size_t i = 0; i < r.counts.size(); ++i) {
    fuzz::check(std::isfinite(r.channels[i]) && std::isfinite(r.counts[i]));
    if (i > 0) fuzz::check(r.channels[i] > r.channels[i - 1]);
    if (r.columns == 1) fuzz::check(r.channels[i] == static_cast<double>(i));
  }
  fuzz::check(r.ok == r.reason.empty());
  if (!r.ok)
    fuzz::check(r.line > 0 && r.reason.rfind("line " + std::to_string(r.line) + ": ", 0) == 0);
  return 0;
}
