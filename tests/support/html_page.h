// HTML as libxml2's parser reads it, for the tests of the pages and tables
// that the tools write.
#pragma once

#include <gtest/gtest.h>
#include <libxml/HTMLparser.h>
#include <libxml/xpath.h>

#include <memory>
#include <string>
#include <vector>

namespace stichel::testing {

// A page as libxml2's HTML parser reads it, queried with XPath.
class html_page {
 public:
  // Parser messages are switched off, so a null document is the one parse failure a test sees.
  explicit html_page(const std::string& text)
      : document_(htmlReadMemory(text.data(), static_cast<int>(text.size()), "page.html", "UTF-8",
                                 HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING),
                  xmlFreeDoc) {
    // EXPECT, because ASSERT cannot return from a constructor; the object lives on and nodes()
    // copes with the null document.
    EXPECT_NE(document_, nullptr);
  }

  // The pointers belong to document_ and die with this page. An expression that starts with "//"
  // searches the whole document even when `context` is given; ".//" stays below it.
  std::vector<xmlNode*> nodes(const std::string& xpath, xmlNode* context = nullptr) const {
    std::vector<xmlNode*> found;
    if (document_ == nullptr) return found;
    const std::unique_ptr<xmlXPathContext, void (*)(xmlXPathContext*)> search(
        xmlXPathNewContext(document_.get()), xmlXPathFreeContext);
    if (context != nullptr) search->node = context;
    const std::unique_ptr<xmlXPathObject, void (*)(xmlXPathObject*)> result(
        xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(xpath.c_str()), search.get()),
        xmlXPathFreeObject);
    EXPECT_NE(result, nullptr) << xpath;
    // A null result is a malformed expression. A null node set is no match, or an expression such
    // as count(//tr) that yields a number, and gives an empty vector without a test failure.
    if (result == nullptr || result->nodesetval == nullptr) return found;
    for (int i = 0; i < result->nodesetval->nodeNr; ++i) {
      found.push_back(result->nodesetval->nodeTab[i]);
    }
    return found;
  }

  // The text of the one node that `xpath` finds.
  std::string text(const std::string& xpath, xmlNode* context = nullptr) const {
    const std::vector<xmlNode*> found = nodes(xpath, context);
    EXPECT_EQ(found.size(), 1u) << xpath;
    return found.size() == 1 ? content(found[0]) : "";
  }

  // Joins the text of all descendants: `<td>a<b>c</b></td>` gives "ac". libxml2 returns an
  // allocated copy, freed here.
  static std::string content(xmlNode* node) {
    xmlChar* value = xmlNodeGetContent(node);
    std::string text(value != nullptr ? reinterpret_cast<const char*>(value) : "");
    xmlFree(value);
    return text;
  }

  static std::string attribute(xmlNode* node, const char* name) {
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    // Tells a missing attribute from an empty one, which gives "".
    if (value == nullptr) return "(none)";
    std::string text(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
  }

 private:
  std::unique_ptr<xmlDoc, void (*)(xmlDoc*)> document_;
};

}  // namespace stichel::testing
