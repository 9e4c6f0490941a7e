// Reading the SVG and HTML the report formats write back as XML, for the
// report tests: a parsed document and XPath queries over it.
#pragma once

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xpath.h>

#include <memory>
#include <string>
#include <vector>

namespace palimber::report::testing {

class XmlDoc {
 public:
  // Parses without the network; ok() is false when the text is not
  // well-formed XML (or not UTF-8).
  explicit XmlDoc(const std::string& text)
      : doc_(xmlReadMemory(text.data(), static_cast<int>(text.size()), "report.xml", "UTF-8",
                           XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING),
             xmlFreeDoc) {}

  bool ok() const { return doc_ != nullptr; }

  // The string values of the nodes the expression selects; elements
  // are matched by local-name() since the SVG carries its namespace.
  std::vector<std::string> all(const std::string& xpath) const {
    std::vector<std::string> out;
    if (!doc_) return out;
    std::unique_ptr<xmlXPathContext, decltype(&xmlXPathFreeContext)> ctx(
        xmlXPathNewContext(doc_.get()), xmlXPathFreeContext);
    std::unique_ptr<xmlXPathObject, decltype(&xmlXPathFreeObject)> result(
        xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(xpath.c_str()), ctx.get()),
        xmlXPathFreeObject);
    if (!result || result->type != XPATH_NODESET || result->nodesetval == nullptr) return out;
    for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
      xmlChar* s = xmlNodeGetContent(result->nodesetval->nodeTab[i]);
      out.emplace_back(s ? reinterpret_cast<const char*>(s) : "");
      xmlFree(s);
    }
    return out;
  }

  std::string first(const std::string& xpath) const {
    const std::vector<std::string> v = all(xpath);
    return v.empty() ? std::string() : v.front();
  }

  size_t count(const std::string& xpath) const { return all(xpath).size(); }

 private:
  std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc_;
};

// Shorthand for an element step by local name: el("svg") is
// "*[local-name()='svg']".
inline std::string el(const std::string& name) { return "*[local-name()='" + name + "']"; }

}  // namespace palimber::report::testing
