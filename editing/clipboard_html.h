// HTML that other programs put on the clipboard, read as plain text for the
// block clipboard: the page's text with its paragraphs, breaks, list items
// and table rows as lines and its table cells separated by tabs.
#pragma once

#include <string>
#include <string_view>

namespace editing {

// The HTML of a clipboard entry: the part from StartHTML to EndHTML when the
// entry has the header of byte offsets that Windows programs write and its
// offsets are usable, else the whole entry.
std::string_view HtmlClipboardFragment(std::string_view entry);

// The text of an HTML page or fragment (UTF-8 in, UTF-8 out): lines end in
// LF, table cells are separated by a tab, runs of white space become one
// blank outside <pre>, character references are decoded, and the content of
// <head>, <script>, <style> and <title> is left out.
std::string HtmlToPlainText(std::string_view html);

}  // namespace editing
