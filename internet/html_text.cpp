/*
 * Turns HTML into plain text by parsing it with libxml2 and walking the tree in document order.
 * text_of_html keeps its own stack and visits an element twice, before and after its children,
 * calling element_start and element_end of the Renderer; text nodes go to text. The Renderer
 * collapses blanks and sets line breaks as the output grows, and finish trims the end and hands
 * the result over, so it comes last.
 */
#include "internet/html_text.h"

#include <libxml/HTMLparser.h>
#include <libxml/tree.h>

#include <algorithm>
#include <vector>

namespace qb::internet {
namespace {

bool named(const xmlNode* n, std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (xmlStrcasecmp(n->name, reinterpret_cast<const xmlChar*>(name)) == 0) return true;
    return false;
}

class Renderer {
  public:
    void element_start(const xmlNode* n) {
        // A second br in a row adds nothing, because line_break finds itself at a line start
        // already.
        if (named(n, {"br"})) line_break();
        if (named(n, {"p", "div", "h1", "h2", "h3", "h4", "h5", "h6", "ul", "ol", "table", "tr",
                      "blockquote", "pre", "hr", "dl", "dt", "dd"}))
            block_break();
        if (named(n, {"li"})) {
            line_break();
            out_ += "* ";
            space_ = false;
        }
        if (named(n, {"td", "th"}) && !at_line_start()) text(" ");
        if (named(n, {"pre"})) ++pre_;
    }
    void element_end(const xmlNode* n) {
        if (named(n, {"pre"}) && pre_ > 0) --pre_;
        if (named(n, {"p", "div", "h1", "h2", "h3", "h4", "h5", "h6", "ul", "ol", "table",
                      "blockquote", "pre", "li", "tr"}))
            line_break();
    }
    void text(std::string_view t) {
        for (char c : t) {
            const bool blank = c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
            // Inside pre blanks and line ends are kept as they are; a CR falls through to the
            // blank branch and writes nothing.
            if (pre_ > 0 && c != '\r') {
                out_ += c;
                continue;
            }
            if (blank) {
                space_ = true;
                continue;
            }
            if (space_ && !at_line_start()) out_ += ' ';
            space_ = false;
            out_ += c;
        }
    }
    std::string finish() {
        while (!out_.empty() && (out_.back() == '\n' || out_.back() == ' ')) out_.pop_back();
        if (!out_.empty()) out_ += '\n';
        return std::move(out_);
    }

  private:
    bool at_line_start() const { return out_.empty() || out_.back() == '\n'; }
    void line_break() {
        while (!out_.empty() && out_.back() == ' ') out_.pop_back();
        if (!at_line_start()) out_ += '\n';
        space_ = false;
    }
    // At most one empty line between blocks.
    void block_break() {
        // "a" becomes "a\n" here and "a\n\n" below; a further block_break then changes nothing.
        line_break();
        if (!out_.empty() && !out_.ends_with("\n\n")) out_ += '\n';
    }

    std::string out_;
    // A blank seen but not yet written: it goes out only when more text follows on the same line,
    // so "a \n b" gives "a b".
    bool space_ = false;
    int pre_ = 0;
};

}  // namespace

std::string text_of_html(std::string_view html) {
    if (html.empty()) return {};
    // With NOIMPLIED no html or body element is added, so the document may have several top nodes,
    // and the loop below takes them all.
    htmlDocPtr doc = htmlReadMemory(html.data(), static_cast<int>(html.size()), nullptr, "UTF-8",
                                    HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                                        HTML_PARSE_NOIMPLIED | HTML_PARSE_NOBLANKS);
    if (doc == nullptr) return {};
    Renderer r;
    // Walked without recursion: the tree's depth is the sender's choice.
    struct Step {
        const xmlNode* node;
        bool leaving;
    };
    std::vector<Step> stack;
    for (const xmlNode* n = doc->children; n != nullptr; n = n->next) stack.push_back({n, false});
    std::reverse(stack.begin(), stack.end());
    while (!stack.empty()) {
        const Step s = stack.back();
        stack.pop_back();
        const xmlNode* n = s.node;
        if (s.leaving) {
            r.element_end(n);
            continue;
        }
        if (n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE) {
            if (n->content != nullptr) r.text(reinterpret_cast<const char*>(n->content));
            continue;
        }
        if (n->type != XML_ELEMENT_NODE) continue;
        // Passed over before its children are pushed, so the whole subtree is left out.
        if (named(n,
                  {"script", "style", "head", "title", "noscript", "template", "object", "iframe"}))
            continue;
        r.element_start(n);
        // Pushed below the children, so it is popped after all of them. For a p holding x and y
        // the stack is leave-p, y, x after the reversal, and x comes first.
        stack.push_back({n, true});
        const std::size_t first = stack.size();
        for (const xmlNode* c = n->children; c != nullptr; c = c->next) stack.push_back({c, false});
        std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(first), stack.end());
    }
    xmlFreeDoc(doc);
    return r.finish();
}

}  // namespace qb::internet
