// Stand-in until the IDF reader and writer land.
#include "io/idf_file.h"

#include <pugixml.hpp>
#include <sstream>

namespace tarvex {

std::string writeIdf(const IdfDocument&, const std::function<void(pugi::xml_node& idf)>& extra) {
  pugi::xml_document doc;
  pugi::xml_node idf = doc.append_child("idf");
  idf.append_attribute("xmlns") = kIdfNamespace;
  if (extra) extra(idf);
  std::ostringstream out;
  doc.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
  return out.str();
}

}  // namespace tarvex
